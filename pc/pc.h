// The seam: what a PC gives a real-mode program. Everything above it (app/, flash/,
// textwin/, machine/) reaches the machine only through these functions; pc/sim implements
// them over the simulated PC, pc/dos over the real one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace pc {

// Segment:offset address; physical address = seg * 16 + off.
struct FarPtr {
    uint16_t seg;
    uint16_t off;
};

constexpr FarPtr far_ptr(uint16_t seg, uint16_t off) { return FarPtr{seg, off}; }
constexpr bool is_null(FarPtr p) { return p.seg == 0 && p.off == 0; }
// The same segment, offset moved on (wraps inside the segment, as real-mode offsets do).
constexpr FarPtr far_add_in_segment(FarPtr p, uint16_t bytes) {
    return FarPtr{p.seg, static_cast<uint16_t>(p.off + bytes)};
}

// A segment starts every 16 bytes.
constexpr uint32_t PARAGRAPH_BYTES = 16;
// Byte `offset` of a block that may be larger than a segment: the segment moved on with
// it, the offset kept below 16, so that an access of up to 65,520 bytes there fits.
constexpr FarPtr far_block_at(FarPtr block, uint32_t offset) {
    const uint32_t linear = uint32_t(block.seg) * PARAGRAPH_BYTES + block.off + offset;
    return FarPtr{static_cast<uint16_t>(linear / PARAGRAPH_BYTES), static_cast<uint16_t>(linear % PARAGRAPH_BYTES)};
}

// ---- far memory: one ordered access each ------------------------------------------------
uint8_t peek8(FarPtr p);
uint16_t peek16(FarPtr p);
uint32_t peek32(FarPtr p);
void poke8(FarPtr p, uint8_t value);
void poke16(FarPtr p, uint16_t value);

// Block copies. A block never crosses the end of its segment (offset + bytes <= 65,536).
void far_read(void* dst, FarPtr src, uint16_t bytes);         // far to near
void far_write(FarPtr dst, const void* src, uint16_t bytes);  // near to far
void far_copy(FarPtr dst, FarPtr src, uint16_t bytes);        // far to far

// ---- far heap: DOS memory blocks ----------------------------------------------------------
// A block of at least `bytes` bytes at offset 0 of its own segment, or a null pointer when
// DOS has no block that large.
FarPtr far_alloc(uint32_t bytes);
void far_free(FarPtr block);

// ---- I/O ports ----------------------------------------------------------------------------
uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);

// ---- CPU ----------------------------------------------------------------------------------
void cli();
void sti();
bool interrupts_enabled();
uint16_t smsw();  // machine status word; bit 0 (PE) is set outside real mode
constexpr uint16_t MSW_PROTECTION_ENABLE = 0x0001;

// Far call to seg:off with DS = ds. The callee runs on the caller's stack; every register
// but AX and the flags comes back as it was, and the direction flag comes back clear.
// C linkage: the emulated card's DOS build wraps it by its linker name.
extern "C" void far_call(uint16_t seg, uint16_t off, uint16_t ds);

// ---- software interrupts ------------------------------------------------------------------
constexpr uint16_t FLAG_CF = 0x0001;
constexpr uint16_t FLAG_ZF = 0x0040;
constexpr uint16_t FLAG_IF = 0x0200;
constexpr uint16_t FLAG_DF = 0x0400;

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    uint16_t ds = 0, es = 0;
    // Carry preset: a service that ignores the call leaves it set, which reads as a failure.
    uint16_t flags = FLAG_CF;
    // The upper halves of ECX and EDX, for the services that take or give 32-bit values in
    // them (the PCI BIOS: a class code in ECX, its "PCI " signature in EDX, double-word
    // configuration registers in ECX). Given in, and as the service left them out.
    uint16_t ecx_high = 0, edx_high = 0;

    static constexpr uint8_t lo(uint16_t r) { return static_cast<uint8_t>(r); }
    static constexpr uint8_t hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
    static constexpr uint16_t pair(uint8_t h, uint8_t l) {
        return static_cast<uint16_t>((h << 8) | l);
    }
    constexpr uint8_t al() const { return lo(ax); }
    constexpr uint8_t ah() const { return hi(ax); }
    constexpr uint8_t bl() const { return lo(bx); }
    constexpr uint8_t bh() const { return hi(bx); }
    constexpr uint8_t cl() const { return lo(cx); }
    constexpr uint8_t ch() const { return hi(cx); }
    constexpr uint8_t dl() const { return lo(dx); }
    constexpr uint8_t dh() const { return hi(dx); }
    constexpr bool carry() const { return (flags & FLAG_CF) != 0; }
    constexpr bool zero() const { return (flags & FLAG_ZF) != 0; }
    constexpr uint32_t ecx() const { return uint32_t(ecx_high) << 16 | cx; }
    constexpr uint32_t edx() const { return uint32_t(edx_high) << 16 | dx; }
};

// INT number with the registers of `in`; `out` receives the registers as the service left
// them (`in` and `out` may be the same record).
extern "C" void intcall(uint8_t number, const Regs& in, Regs& out);

// ---- interrupt entries --------------------------------------------------------------------
// A handler for the critical-error interrupt (24h), which DOS issues when a device fails
// during a DOS call: DOS's AX and DI and the failing device's header (BP:SI) in, the action
// for DOS out (AL: 0 ignore, 1 retry, 2 abort, 3 fail). It runs with the program's data
// segment and a stack of its own, every register of DOS's kept for its return; it may
// instead leave for good by longjmp to a point the program set before its DOS call.
using CriticalErrorHandler = uint8_t (*)(uint16_t ax, uint16_t di, FarPtr device);
// The address to put in the vector so that the interrupt enters `handler`. It stays valid
// until the next call with another handler (a program has one such entry).
FarPtr critical_error_entry(CriticalErrorHandler handler);

}  // namespace pc
