// The seam (pc/pc.h) over the simulated PC: every call is a bus cycle, port cycle or
// service call of the current machine, charged in its virtual time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/host/host_entry.h"

namespace sim {

namespace {
PowerOnHook power_on_hook = nullptr;
}

void set_power_on_hook(PowerOnHook hook) { power_on_hook = hook; }

Machine& power_on_machine() {
    if (power_on_hook) install_machine(power_on_hook());
    if (!machine_installed()) {
        std::fprintf(sim::host_stderr(), "tarnwick-sim: the seam was used with no machine powered on\n");
        std::abort();
    }
    return *installed_machine();
}

}  // namespace sim

namespace pc {

using sim::Machine;
using sim::machine;

// A multi-byte access is one byte cycle after another on the one machine, looked up once;
// cycles that only memory sees go at once when nothing falls due among them.
namespace {
uint8_t read_byte(Machine& m, FarPtr p, uint16_t index) {
    return m.bus_read8(Machine::physical(far_add_in_segment(p, index)));
}
void write_byte(Machine& m, FarPtr p, uint16_t index, uint8_t value) {
    m.bus_write8(Machine::physical(far_add_in_segment(p, index)), value);
}
// The cycles of `bytes` bytes from `p`, when they can go at once: the offset does not wrap
// within the segment and plain_cycles_ns allows it.
uint64_t plain_cycles_ns(const Machine& m, FarPtr p, uint32_t bytes) {
    if (bytes == 0 || p.off + (bytes - 1) > 0xFFFF) return 0;
    return m.plain_cycles_ns(Machine::physical(p), bytes);
}
}  // namespace

uint8_t peek8(FarPtr p) { return read_byte(machine(), p, 0); }

uint16_t peek16(FarPtr p) {
    Machine& m = machine();
    if (const uint64_t ns = plain_cycles_ns(m, p, 2)) {
        m.charge_plain_cycles(2, ns);
        return m.load<uint16_t>(Machine::physical(p));
    }
    const uint8_t low = read_byte(m, p, 0);
    return uint16_t(low | (read_byte(m, p, 1) << 8));
}

uint32_t peek32(FarPtr p) {
    Machine& m = machine();
    if (const uint64_t ns = plain_cycles_ns(m, p, 4)) {
        m.charge_plain_cycles(4, ns);
        return m.load<uint32_t>(Machine::physical(p));
    }
    uint32_t value = 0;
    for (uint16_t i = 0; i < 4; ++i) value |= uint32_t(read_byte(m, p, i)) << (8 * i);
    return value;
}

void poke8(FarPtr p, uint8_t value) { write_byte(machine(), p, 0, value); }

void poke16(FarPtr p, uint16_t value) {
    Machine& m = machine();
    if (const uint64_t ns = plain_cycles_ns(m, p, 2)) {
        m.charge_plain_cycles(2, ns);
        m.store<uint16_t>(Machine::physical(p), value);
        return;
    }
    write_byte(m, p, 0, uint8_t(value));
    write_byte(m, p, 1, uint8_t(value >> 8));
}

void far_read(void* dst, FarPtr src, uint16_t bytes) {
    Machine& m = machine();
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (const uint64_t ns = plain_cycles_ns(m, src, bytes)) {
        m.charge_plain_cycles(bytes, ns);
        std::memcpy(out, m.memory() + Machine::physical(src), bytes);
        return;
    }
    for (uint16_t i = 0; i < bytes; ++i) out[i] = read_byte(m, src, i);
}

void far_write(FarPtr dst, const void* src, uint16_t bytes) {
    Machine& m = machine();
    const uint8_t* in = static_cast<const uint8_t*>(src);
    if (const uint64_t ns = plain_cycles_ns(m, dst, bytes)) {
        m.charge_plain_cycles(bytes, ns);
        std::memcpy(m.memory() + Machine::physical(dst), in, bytes);
        return;
    }
    for (uint16_t i = 0; i < bytes; ++i) write_byte(m, dst, i, in[i]);
}

void far_copy(FarPtr dst, FarPtr src, uint16_t bytes) {
    Machine& m = machine();
    // Ascending, byte by byte, as REP MOVSB with the direction flag clear.
    for (uint16_t i = 0; i < bytes; ++i) write_byte(m, dst, i, read_byte(m, src, i));
}

FarPtr far_alloc(uint32_t bytes) {
    const uint32_t paragraphs = (bytes + 15) / 16;
    if (paragraphs > 0xFFFF) return FarPtr{0, 0};
    Regs r;
    r.ax = Regs::pair(sim::DOS_ALLOCATE, 0);
    r.bx = uint16_t(paragraphs);
    intcall(sim::DOS_INTERRUPT, r, r);
    return r.carry() ? FarPtr{0, 0} : FarPtr{r.ax, 0};
}

void far_free(FarPtr block) {
    if (is_null(block)) return;
    Regs r;
    r.ax = Regs::pair(sim::DOS_FREE, 0);
    r.es = block.seg;
    intcall(sim::DOS_INTERRUPT, r, r);
}

uint8_t port_in8(uint16_t port) { return machine().port_in(port); }
void port_out8(uint16_t port, uint8_t value) { machine().port_out(port, value); }

void cli() { machine().set_interrupt_flag(false); }
void sti() { machine().set_interrupt_flag(true); }
bool interrupts_enabled() { return machine().interrupt_flag(); }
uint16_t smsw() { return machine().machine_status_word(); }
void far_call(uint16_t seg, uint16_t off, uint16_t ds) { machine().far_call(seg, off, ds); }

FarPtr critical_error_entry(CriticalErrorHandler handler) { return sim::host_critical_error_entry(handler); }

void intcall(uint8_t number, const Regs& in, Regs& out) {
    Machine& m = machine();
    // The service works on `out` itself: callers mostly pass one record as both.
    if (&out != &in) out = in;
    m.software_interrupt(number, out);
}

}  // namespace pc
