// The seam (pc/pc.h) on real-mode DOS: far memory through FS, DOS memory blocks, ports,
// the interrupt flag, the machine status word, software interrupts and far calls, each a
// few instructions of inline assembly. The memory model is described in dosrt/dos.ld.
#include "pc/pc.h"

#include "pc/dos_functions.h"
#include "pc/dos/memory_model.h"

namespace {

constexpr uint32_t SEGMENT_BYTES = 0x10000;
constexpr uint32_t PARAGRAPHS_MAX = 0xFFFF;

// An access of `bytes` at p stays inside p's segment. One that would cross its end is made
// in parts that wrap to offset 0, as 16-bit addressing does: a single access would fault.
bool fits(pc::FarPtr p, uint32_t bytes) { return p.off + bytes <= SEGMENT_BYTES; }

uint8_t fs_read8(uint16_t seg, uint32_t off) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(seg), "r"(off));
    return value;
}

uint16_t fs_read16(uint16_t seg, uint32_t off) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(seg), "r"(off));
    return value;
}

uint32_t fs_read32(uint16_t seg, uint32_t off) {
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(seg), "r"(off));
    return value;
}

void fs_write8(uint16_t seg, uint32_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(seg), "r"(off), "q"(value) : "memory");
}

void fs_write16(uint16_t seg, uint32_t off, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(seg), "r"(off), "r"(value) : "memory");
}

// REP MOVSB from seg:off to es_seg:to, ascending (the direction flag is clear between
// calls). ES is the program's data segment everywhere else, so it comes back as it was.
void copy_bytes(uint16_t es_seg, uint32_t to, uint16_t from_seg, uint32_t from, uint32_t bytes) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "movw %w4, %%fs\n\t"
        "rep movsb %%fs:(%%esi), %%es:(%%edi)\n\t"
        "popw %%es"
        : "+D"(to), "+S"(from), "+c"(bytes)
        : "r"(es_seg), "r"(from_seg)
        : "memory");
}

uint32_t near_offset(const void* p) { return reinterpret_cast<uint32_t>(p); }

// Copies in at most two parts: up to the end of the segment, then from offset 0.
template <typename Copy>
void copy_wrapping(pc::FarPtr far, uint16_t bytes, Copy copy) {
    const uint32_t first = fits(far, bytes) ? bytes : SEGMENT_BYTES - far.off;
    copy(far.off, 0u, first);
    if (first < bytes) copy(0u, first, bytes - first);
}

}  // namespace

// The generic software interrupt (INT n as the processor makes it: flags pushed, IF
// cleared, a far call through the vector at 0000:n*4), and the far call. The interrupt
// keeps every 32-bit register of the caller but EAX, ECX and EDX, which the C calling
// convention lets it use; the far call keeps all but EAX, FS and GS included. Both give
// back DS = ES = SS and a clear direction flag. A service gets the status flags of the
// caller's record (mask 08D5h: OF SF ZF AF PF CF); IF, DF and TF stay the caller's own.
extern "C" void dos_interrupt(pc::Regs* regs, uint32_t vector);
// The offsets the assembly below reads and writes the record at.
static_assert(offsetof(pc::Regs, flags) == 16 && offsetof(pc::Regs, ecx_high) == 18 && offsetof(pc::Regs, edx_high) == 20);

asm(R"(
    .text
    .globl dos_interrupt
dos_interrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %ebp
    pushl %ebp
    pushl 28(%esp)
    pushfw
    popw %bx
    andw $~0x08D5, %bx
    movw 16(%ebp), %ax
    andw $0x08D5, %ax
    orw %bx, %ax
    movw 12(%ebp), %ds
    movw 14(%ebp), %es
    movw 2(%ebp), %bx
    movw 18(%ebp), %cx
    shll $16, %ecx
    movw 4(%ebp), %cx
    movw 20(%ebp), %dx
    shll $16, %edx
    movw 6(%ebp), %dx
    movw 8(%ebp), %si
    movw 10(%ebp), %di
    pushw %ax
    movw 0(%ebp), %ax
    popfw
    pushfw
    cli
    lcallw *%ss:2(%esp)
    pushfw
    movl %ss:6(%esp), %ebp
    movw %ax, %ss:0(%ebp)
    movw %bx, %ss:2(%ebp)
    movw %cx, %ss:4(%ebp)
    movw %dx, %ss:6(%ebp)
    shrl $16, %ecx
    shrl $16, %edx
    movw %cx, %ss:18(%ebp)
    movw %dx, %ss:20(%ebp)
    movw %si, %ss:8(%ebp)
    movw %di, %ss:10(%ebp)
    movw %ds, %ss:12(%ebp)
    movw %es, %ss:14(%ebp)
    popw %ss:16(%ebp)
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    addl $8, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    # pc::far_call(uint16_t seg, uint16_t off, uint16_t ds), in assembly as a whole so that
    # no compiled code stands between the caller's registers and the callee.
    .globl far_call
far_call:
    pushl %ebp
    pushl %ebx
    pushl %ecx
    pushl %edx
    pushl %esi
    pushl %edi
    pushw %fs
    pushw %gs
    movw 32(%esp), %dx
    movw 36(%esp), %ax
    movw 40(%esp), %ds
    pushw %dx
    pushw %ax
    lcallw *%ss:(%esp)
    addl $4, %esp
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    popw %gs
    popw %fs
    popl %edi
    popl %esi
    popl %edx
    popl %ecx
    popl %ebx
    popl %ebp
    retl
)");

// The critical-error entry. DOS issues INT 24h on its own stack with its own segments, in
// the middle of a DOS call; the entry saves every register DOS has, takes the program's
// data segment and a stack of its own in it (the compiled handler wants SS = DS), and
// calls the handler with DOS's AX, DI and BP:SI. Its result goes back to DOS in AL, all
// else as DOS had it. A handler that abandons the DOS call longjmps out from its own stack
// to the program's, in the same segment. The handler's address and the data segment are
// kept in the code segment, the only one the entry knows on arrival.
constexpr uint32_t CRITICAL_ERROR_STACK_BYTES = 4096;

extern "C" {
uint8_t pc_critical_error_stack[CRITICAL_ERROR_STACK_BYTES] __attribute__((aligned(4)));
extern uint16_t pc_critical_error_data_segment;
extern uint16_t pc_critical_error_handler[2];  // the near code address, low word first
void pc_critical_error_entry();
}

asm(R"(
    .text
    .code16
    .globl pc_critical_error_data_segment, pc_critical_error_handler, pc_critical_error_entry
pc_critical_error_data_segment: .word 0
pc_critical_error_handler: .word 0, 0
pc_critical_error_dos_ss: .word 0
pc_critical_error_dos_sp: .word 0
pc_critical_error_entry:
    pushal                              # EAX at 28 above the frame of the eight registers
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %ss, %cs:pc_critical_error_dos_ss
    movw %sp, %cs:pc_critical_error_dos_sp
    movw %cs:pc_critical_error_data_segment, %bx
    movw %bx, %ds
    movw %bx, %es
    movw %bx, %ss
    movl $pc_critical_error_stack+4096, %esp
    cld
    movzwl %si, %ecx                    # the device header, a FarPtr {seg BP, off SI}
    shll $16, %ecx
    movw %bp, %cx
    pushl %ecx
    movzwl %di, %ecx
    pushl %ecx
    movzwl %ax, %eax
    pushl %eax
    calll *%cs:pc_critical_error_handler
    addl $12, %esp
    movw %cs:pc_critical_error_dos_ss, %ss
    movzwl %cs:pc_critical_error_dos_sp, %esp
    movw %sp, %bp
    movb %al, 36(%bp)                   # AL for DOS, in the saved EAX past the four segments
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    iret
    .code16gcc
)");
static_assert(CRITICAL_ERROR_STACK_BYTES == 4096, "the entry above spells out the stack's size");

namespace pc {

uint8_t peek8(FarPtr p) { return fs_read8(p.seg, p.off); }

uint16_t peek16(FarPtr p) {
    if (fits(p, 2)) return fs_read16(p.seg, p.off);
    return uint16_t(peek8(p) | (peek8(far_add_in_segment(p, 1)) << 8));
}

uint32_t peek32(FarPtr p) {
    // One access: a tick that comes between two word reads would tear the BIOS count.
    if (fits(p, 4)) return fs_read32(p.seg, p.off);
    return peek16(p) | (uint32_t(peek16(far_add_in_segment(p, 2))) << 16);
}

void poke8(FarPtr p, uint8_t value) { fs_write8(p.seg, p.off, value); }

void poke16(FarPtr p, uint16_t value) {
    if (fits(p, 2)) {
        fs_write16(p.seg, p.off, value);
        return;
    }
    poke8(p, uint8_t(value));
    poke8(far_add_in_segment(p, 1), uint8_t(value >> 8));
}

void far_read(void* dst, FarPtr src, uint16_t bytes) {
    const uint32_t base = near_offset(dst);
    copy_wrapping(src, bytes, [&](uint32_t far_off, uint32_t near_at, uint32_t count) {
        copy_bytes(realmode::data_segment(), base + near_at, src.seg, far_off, count);
    });
}

void far_write(FarPtr dst, const void* src, uint16_t bytes) {
    const uint32_t base = near_offset(src);
    copy_wrapping(dst, bytes, [&](uint32_t far_off, uint32_t near_at, uint32_t count) {
        copy_bytes(dst.seg, far_off, realmode::data_segment(), base + near_at, count);
    });
}

void far_copy(FarPtr dst, FarPtr src, uint16_t bytes) {
    // Byte by byte where either end wraps, as the simulated bus does.
    if (fits(dst, bytes) && fits(src, bytes)) {
        copy_bytes(dst.seg, dst.off, src.seg, src.off, bytes);
        return;
    }
    for (uint16_t i = 0; i < bytes; ++i) poke8(far_add_in_segment(dst, i), peek8(far_add_in_segment(src, i)));
}

FarPtr far_alloc(uint32_t bytes) {
    const uint32_t paragraphs = (bytes + pc::PARAGRAPH_BYTES - 1) / pc::PARAGRAPH_BYTES;
    if (paragraphs > PARAGRAPHS_MAX) return FarPtr{0, 0};
    Regs r;
    r.ax = Regs::pair(DOS_ALLOCATE, 0);
    r.bx = uint16_t(paragraphs);
    intcall(DOS_INTERRUPT, r, r);
    return r.carry() ? FarPtr{0, 0} : FarPtr{r.ax, 0};
}

void far_free(FarPtr block) {
    if (is_null(block)) return;
    Regs r;
    r.ax = Regs::pair(DOS_FREE, 0);
    r.es = block.seg;
    intcall(DOS_INTERRUPT, r, r);
}

uint8_t port_in8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out8(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

void cli() { asm volatile("cli" : : : "memory"); }
void sti() { asm volatile("sti" : : : "memory"); }

bool interrupts_enabled() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    return (flags & FLAG_IF) != 0;
}

uint16_t smsw() {
    uint16_t msw;
    asm volatile("smsw %0" : "=r"(msw));
    return msw;
}

void intcall(uint8_t number, const Regs& in, Regs& out) {
    Regs regs = in;
    dos_interrupt(&regs, peek32(far_ptr(0, uint16_t(number * 4))));
    out = regs;
}

FarPtr critical_error_entry(CriticalErrorHandler handler) {
    const uint32_t address = reinterpret_cast<uint32_t>(handler);
    poke16(realmode::code_far(&pc_critical_error_data_segment), realmode::data_segment());
    poke16(realmode::code_far(&pc_critical_error_handler[0]), uint16_t(address));
    poke16(realmode::code_far(&pc_critical_error_handler[1]), uint16_t(address >> 16));
    return realmode::code_far(reinterpret_cast<const void*>(&pc_critical_error_entry));
}

}  // namespace pc
