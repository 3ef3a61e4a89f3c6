// DOSCHECK [ARGUMENTS...]: the runtime cases (runtime_cases.cpp) as "case ..." lines, then
// checks of what only real DOS shows, each a line "check NAME ok" or "check NAME FAIL
// detail": the seam (far memory wrapping at a segment's end, DOS memory blocks, the far
// call's saved registers, the critical-error entry and the library's box behind it), files in text and binary mode, their entries and commits, setjmp, the environment and the
// argument vector. The exit code is the number of failed checks.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dosrt/dos_services.h"
#include "optionrom/clobbering_return.h"
#include "pc/pc.h"
#include "tests/dos/programs/runtime_cases.h"
#include "textwin/bios_services.h"
#include "textwin/forms/critical_error.h"

// Calls pc::far_call with known values in every register and returns what came back
// changed: bit 0 EBX, 1 ECX, 2 EDX, 3 ESI, 4 EDI, 5 EBP, 6 the direction flag set, 7 DS
// and 8 ES not the data segment, 9 FS.
extern "C" uint32_t far_call_changes(uint32_t seg, uint32_t off, uint32_t ds);

asm(R"(
    .text
    .globl far_call_changes
far_call_changes:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 28(%esp)
    pushl 28(%esp)
    pushl 28(%esp)
    movl $0x11111111, %ebx
    movl $0x22222222, %ecx
    movl $0x33333333, %edx
    movl $0x44444444, %esi
    movl $0x55555555, %edi
    movl $0x66666666, %ebp
    movw $0x7777, %ax
    movw %ax, %fs
    calll far_call
    addl $12, %esp
    xorl %eax, %eax
    cmpl $0x11111111, %ebx
    je 1f
    orl $1, %eax
1:  cmpl $0x22222222, %ecx
    je 2f
    orl $2, %eax
2:  cmpl $0x33333333, %edx
    je 3f
    orl $4, %eax
3:  cmpl $0x44444444, %esi
    je 4f
    orl $8, %eax
4:  cmpl $0x55555555, %edi
    je 5f
    orl $16, %eax
5:  cmpl $0x66666666, %ebp
    je 6f
    orl $32, %eax
6:  pushfl
    popl %ecx
    testl $0x400, %ecx
    jz 7f
    orl $64, %eax
7:  movw %ss, %dx
    movw %ds, %cx
    cmpw %cx, %dx
    je 8f
    orl $128, %eax
8:  movw %es, %cx
    cmpw %cx, %dx
    je 9f
    orl $256, %eax
9:  movw %fs, %cx
    cmpw $0x7777, %cx
    je 10f
    orl $512, %eax
10: popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
)");

// Issues INT 24h as DOS does, with AX, DI, BP and SI as given and known values in every
// other register, and returns AL as it came back in bits 16-23, and below them what came
// back changed: bit 0 EBX, 1 ECX, 2 EDX, 3 ESI, 4 EDI, 5 EBP, 6 the direction flag set,
// 7 DS and 8 ES not the stack's segment, 9 FS, 10 GS, 11 EAX above AL.
extern "C" uint32_t critical_error_raise(uint32_t ax, uint32_t di, uint32_t bp, uint32_t si);

asm(R"(
    .text
    .globl critical_error_raise
critical_error_raise:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl 24(%esp), %edi
    movl 32(%esp), %esi
    movl 28(%esp), %ebp
    movl $0x11111111, %ebx
    movl $0x22222222, %ecx
    movl $0x33333333, %edx
    pushw $0x7777
    popw %fs
    pushw $0x6666
    popw %gs
    int $0x24
    pushfl
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    xorl %ecx, %ecx
    cmpl $0x11111111, 24(%esp)
    je 1f
    orl $1, %ecx
1:  cmpl $0x22222222, 32(%esp)
    je 2f
    orl $2, %ecx
2:  cmpl $0x33333333, 28(%esp)
    je 3f
    orl $4, %ecx
3:  movl 76(%esp), %eax
    cmpl %eax, 12(%esp)
    je 4f
    orl $8, %ecx
4:  movl 68(%esp), %eax
    cmpl %eax, 8(%esp)
    je 5f
    orl $16, %ecx
5:  movl 72(%esp), %eax
    cmpl %eax, 16(%esp)
    je 6f
    orl $32, %ecx
6:  testl $0x400, 40(%esp)
    jz 7f
    orl $64, %ecx
7:  movw %ss, %ax
    cmpw %ax, 6(%esp)
    je 8f
    orl $128, %ecx
8:  cmpw %ax, 4(%esp)
    je 9f
    orl $256, %ecx
9:  cmpw $0x7777, 2(%esp)
    je 10f
    orl $512, %ecx
10: cmpw $0x6666, 0(%esp)
    je 11f
    orl $1024, %ecx
11: movl 36(%esp), %eax
    xorl 64(%esp), %eax
    andl $0xFFFFFF00, %eax
    jz 12f
    orl $2048, %ecx
12: movzbl 36(%esp), %eax
    shll $16, %eax
    orl %ecx, %eax
    addl $44, %esp
    movw %ss, %cx
    movw %cx, %ds
    movw %cx, %es
    cld
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
)");

extern "C" uint8_t pc_critical_error_stack[];
constexpr uint32_t CRITICAL_ERROR_STACK_BYTES = 4096;  // as the seam has it

// A count of the INT 21h calls made while it is installed, each passed on to DOS.
extern "C" {
extern uint16_t dos_calls_counted;
extern uint16_t dos_calls_next[2];  // DOS's handler: offset, segment
void count_dos_call();
}
asm(R"(
    .text
    .code16
    .globl dos_calls_counted, dos_calls_next, count_dos_call
dos_calls_counted: .word 0
dos_calls_next: .word 0, 0
count_dos_call:
    incw %cs:dos_calls_counted
    ljmp *%cs:dos_calls_next
    .code16gcc
)");

namespace {

int failures = 0;

void print_case(const char* text) { printf("case %s\n", text); }

void check(const char* name, bool ok, const char* detail = "") {
    printf("check %s %s%s%s\n", name, ok ? "ok" : "FAIL", ok ? "" : " ", ok ? "" : detail);
    if (!ok) ++failures;
}

// A routine that keeps the DS it was given at its offset STUB_SEEN_DS, then returns with
// every register it can changed and the direction flag set.
constexpr uint16_t STUB_SEEN_DS = 0x40;
const uint8_t STUB_KEEPS_DS[] = {
    0x8C, 0xD8,                      // mov ax, ds
    0x2E, 0xA3, STUB_SEEN_DS, 0x00,  // mov cs:[0040h], ax
};
constexpr uint16_t STUB_DS_GIVEN = 0x1234;

void check_far_call() {
    const pc::FarPtr stub = pc::far_alloc(0x100);
    if (pc::is_null(stub)) {
        check("far_call", false, "no DOS memory block");
        return;
    }
    pc::far_write(stub, STUB_KEEPS_DS, sizeof STUB_KEEPS_DS);
    pc::far_write(pc::far_add_in_segment(stub, sizeof STUB_KEEPS_DS), rombuild::CLOBBERING_RETURN,
                  sizeof rombuild::CLOBBERING_RETURN);
    const uint32_t changes = far_call_changes(stub.seg, stub.off, STUB_DS_GIVEN);
    const uint16_t seen_ds = pc::peek16(pc::far_add_in_segment(stub, STUB_SEEN_DS));
    char detail[64];
    snprintf(detail, sizeof detail, "changes %lx, callee's DS %x", (unsigned long)changes, unsigned(seen_ds));
    check("far_call", changes == 0 && seen_ds == STUB_DS_GIVEN, detail);
    pc::far_free(stub);
}

void check_far_memory() {
    // A whole segment's block, so that the offsets FFFFh and 0 are both in it.
    const pc::FarPtr block = pc::far_alloc(0x10000);
    if (pc::is_null(block)) {
        check("far_memory", false, "no 64 KB DOS memory block");
        return;
    }
    const pc::FarPtr last = pc::far_ptr(block.seg, 0xFFFF);
    pc::poke16(last, 0xA55A);
    const bool word_wraps = pc::peek8(last) == 0x5A && pc::peek8(block) == 0xA5 && pc::peek16(last) == 0xA55A;
    const char text[] = "wraps";
    pc::far_write(pc::far_ptr(block.seg, 0xFFFD), text, sizeof text);
    char back[sizeof text] = {};
    pc::far_read(back, pc::far_ptr(block.seg, 0xFFFD), sizeof back);
    const bool block_wraps = memcmp(back, text, sizeof text) == 0 && pc::peek8(pc::far_ptr(block.seg, 1)) == 's';
    pc::poke16(pc::far_ptr(block.seg, 0x100), 0x1234);
    pc::poke16(pc::far_ptr(block.seg, 0x102), 0x5678);
    const bool dword = pc::peek32(pc::far_ptr(block.seg, 0x100)) == 0x56781234;
    char detail[48];
    snprintf(detail, sizeof detail, "word %d block %d dword %d", word_wraps, block_wraps, dword);
    check("far_memory", word_wraps && block_wraps && dword, detail);
    pc::far_free(block);
    // Freed, the same block is there to be allocated again.
    const pc::FarPtr again = pc::far_alloc(0x10000);
    check("far_free", again.seg == block.seg);
    pc::far_free(again);
    check("far_alloc_too_large", pc::is_null(pc::far_alloc(0x100000)));
}

void check_interrupt_flag() {
    pc::cli();
    const bool off = !pc::interrupts_enabled();
    pc::sti();
    check("interrupt_flag", off && pc::interrupts_enabled());
    check("real_mode", (pc::smsw() & pc::MSW_PROTECTION_ENABLE) == 0);
}

void check_files() {
    FILE* f = fopen("CHECK.TXT", "w");
    const bool written = f != nullptr && fputs("one\ntwo\n", f) == 0 && fclose(f) == 0;
    char raw[16] = {};
    f = fopen("CHECK.TXT", "rb");
    const size_t raw_length = f != nullptr ? fread(raw, 1, sizeof raw - 1, f) : 0;
    if (f != nullptr) fclose(f);
    char line1[8] = {}, line2[8] = {};
    f = fopen("CHECK.TXT", "r");
    const bool lines = f != nullptr && fgets(line1, sizeof line1, f) && fgets(line2, sizeof line2, f) &&
                       fgetc(f) == EOF;
    if (f != nullptr) fclose(f);
    check("text_file", written && raw_length == 10 && strcmp(raw, "one\r\ntwo\r\n") == 0 && lines &&
                           strcmp(line1, "one\n") == 0 && strcmp(line2, "two\n") == 0);
    f = fopen("CHECK.TXT", "a");
    const bool appended = f != nullptr && fputc('3', f) == '3' && fclose(f) == 0;
    f = fopen("CHECK.TXT", "rb");
    const size_t total = f != nullptr ? fread(raw, 1, sizeof raw - 1, f) : 0;
    if (f != nullptr) fclose(f);
    check("append", appended && total == 11 && raw[10] == '3');
    // A commit after the buffer went out, and one on a handle DOS does not have.
    f = fopen("CHECK.TXT", "ab");
    const bool committed = f != nullptr && fputc('4', f) == '4' && fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (f != nullptr) fclose(f);
    check("fsync", committed && fsync(99) == -1);
    // CHECKDIR is a directory the batch made; NOSUCH.FIL has no entry.
    check("access", access("CHECK.TXT", F_OK) == 0 && access("CHECK.TXT", W_OK) == 0 &&
                        access("CHECKDIR", F_OK) == 0 && access("NOSUCH.FIL", F_OK) == -1);
    check("remove", remove("CHECK.TXT") == 0 && fopen("CHECK.TXT", "rb") == nullptr &&
                        access("CHECK.TXT", F_OK) == -1);
    check("missing_file", fopen("NOSUCH.FIL", "r") == nullptr);
}

// What the critical-error handler was given, and where it ran.
struct CriticalErrorCall {
    uint16_t ax, di;
    pc::FarPtr device;
    uint16_t ss, ds;
    uint32_t stack_at;
};
CriticalErrorCall critical_call;
jmp_buf abandon_point;

void note_critical_call(uint16_t ax, uint16_t di, pc::FarPtr device) {
    uint16_t ss, ds;
    asm volatile("movw %%ss, %0\n\tmovw %%ds, %1" : "=r"(ss), "=r"(ds));
    volatile uint8_t on_stack = 0;
    critical_call = {ax, di, device, ss, ds, reinterpret_cast<uint32_t>(&on_stack)};
}

uint8_t critical_error_retry(uint16_t ax, uint16_t di, pc::FarPtr device) {
    note_critical_call(ax, di, device);
    return 1;
}

[[noreturn]] uint8_t critical_error_abandon(uint16_t ax, uint16_t di, pc::FarPtr device) {
    note_critical_call(ax, di, device);
    longjmp(abandon_point, 24);
}

pc::FarPtr swap_vector(uint8_t number, pc::FarPtr handler) {
    const pc::FarPtr before = get_vector(number);
    set_vector(number, handler);
    return before;
}

void check_critical_error_entry() {
    // A drive A: write error (AH bit 0), "drive not ready" (DI 2), a device header at
    // 1234:5678; AH's other bits and EAX's high half must come back as they went in.
    constexpr uint32_t AX = 0xA5A50100, DI = 0x0002, BP = 0x1234, SI = 0x5678;
    const uint32_t data = uint32_t(reinterpret_cast<uintptr_t>(pc_critical_error_stack));
    const pc::FarPtr dos_handler = swap_vector(0x24, pc::critical_error_entry(critical_error_retry));
    const uint32_t result = critical_error_raise(AX, DI, BP, SI);
    const CriticalErrorCall retry = critical_call;
    const bool own_stack = retry.ss == dosrt::data_segment() && retry.ds == retry.ss && retry.stack_at >= data &&
                           retry.stack_at < data + 4096;
    char detail[96];
    snprintf(detail, sizeof detail, "al %lx changes %lx ax %x di %x device %x:%x own stack %d",
             (unsigned long)(result >> 16), (unsigned long)(result & 0xFFFF), unsigned(retry.ax), unsigned(retry.di),
             unsigned(retry.device.seg), unsigned(retry.device.off), own_stack);
    check("critical_error_retry", result == 0x10000 && retry.ax == uint16_t(AX) && retry.di == DI &&
                                      retry.device.seg == BP && retry.device.off == SI && own_stack,
          detail);

    swap_vector(0x24, pc::critical_error_entry(critical_error_abandon));
    volatile bool returned = false;
    const int jumped = setjmp(abandon_point);
    if (jumped == 0) {
        critical_error_raise(AX, DI, BP, SI);
        returned = true;
    }
    check("critical_error_abandon", jumped == 24 && !returned && critical_call.di == DI);
    swap_vector(0x24, dos_handler);
}

void check_critical_error_box() {
    // The library's handler behind the entry, raised as DOS raises it, answered with r (the
    // key RUNREC types when the box waits): it must retry, ask DOS for nothing meanwhile,
    // and keep within the entry's stack.
    constexpr uint8_t STACK_UNUSED = 0xA5;
    memset(pc_critical_error_stack, STACK_UNUSED, CRITICAL_ERROR_STACK_BYTES);
    const bool pushed = vector_push(VECTOR_CRITICAL_ERROR, pc::critical_error_entry(critical_error_handler)) == 0;
    const pc::FarPtr dos = get_vector(0x21);
    pc::poke16(dosrt::code_far(&dos_calls_next[0]), dos.off);
    pc::poke16(dosrt::code_far(&dos_calls_next[1]), dos.seg);
    set_vector(0x21, dosrt::code_far(reinterpret_cast<const void*>(&count_dos_call)));
    pc::poke16(dosrt::code_far(&dos_calls_counted), 0);
    const uint32_t result = critical_error_raise(0x0100, 0x0002, 0, 0);
    const uint16_t dos_calls = pc::peek16(dosrt::code_far(&dos_calls_counted));
    set_vector(0x21, dos);
    vector_pop_all();
    uint32_t untouched = 0;
    while (untouched < CRITICAL_ERROR_STACK_BYTES && pc_critical_error_stack[untouched] == STACK_UNUSED) ++untouched;
    const uint32_t used = CRITICAL_ERROR_STACK_BYTES - untouched;
    char detail[80];
    snprintf(detail, sizeof detail, "pushed %d, al %lx, %u DOS calls, %lu stack bytes used", pushed,
             (unsigned long)(result >> 16), unsigned(dos_calls), (unsigned long)used);
    printf("measure critical_error_box %s\n", detail);
    check("critical_error_box", pushed && (result >> 16) == CRITICAL_ERROR_RETRY && dos_calls == 0 &&
                                    used <= CRITICAL_ERROR_STACK_BYTES * 3 / 4,
          detail);
}

jmp_buf jump;
int depth = 0;

[[noreturn]] void jump_back(int value) {
    ++depth;
    longjmp(jump, value);
}

void check_setjmp() {
    volatile int passes = 0;
    const int value = setjmp(jump);
    passes = passes + 1;
    if (value == 0) jump_back(0);  // 0 arrives as 1
    check("setjmp", value == 1 && passes == 2 && depth == 1);
}

int exit_order[3];
int exit_count = 0;
void at_exit_first() { exit_order[exit_count++] = 1; }
void at_exit_second() {
    exit_order[exit_count++] = 2;
    // Called last-registered first: the first one has not run yet.
    if (exit_count == 1) printf("check atexit ok\n");
}

void check_heap() {
    void* blocks[20];
    bool ok = true;
    for (int i = 0; i < 20; ++i) {
        blocks[i] = malloc(100 + i);
        ok = ok && blocks[i] != nullptr;
        if (blocks[i]) memset(blocks[i], i, 100 + i);
    }
    for (int i = 0; i < 20; i += 2) free(blocks[i]);
    char* zeroed = static_cast<char*>(calloc(50, 2));
    ok = ok && zeroed != nullptr && zeroed[0] == 0 && zeroed[99] == 0;
    for (int i = 1; i < 20; i += 2) ok = ok && static_cast<unsigned char*>(blocks[i])[99 + i] == i;
    check("heap", ok && malloc(0xFFFF) == nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    run_runtime_cases(print_case);
    check_far_call();
    check_far_memory();
    check_interrupt_flag();
    check_files();
    check_setjmp();
    check_critical_error_entry();
    check_critical_error_box();
    check_heap();
    const char* variable = getenv("DOSCHECK");
    check("environment", variable != nullptr && strcmp(variable, "set in the batch") == 0);
    const char* name = strrchr(argv[0], '\\');
    check("argv", argc == 3 && name != nullptr && strcmp(name, "\\DOSCHECK.EXE") == 0 && strcmp(argv[1], "one") == 0 &&
                      strcmp(argv[2], "/two") == 0);
    atexit(at_exit_first);
    atexit(at_exit_second);
    return failures;
}
