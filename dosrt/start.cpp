// The start-up of a DOS program: segment registers, the cleared .bss, the near heap, the
// argument vector from the program segment prefix, the environment, the static
// constructors, main and exit. The layout it sets up is described in dosrt/dos.ld.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt/command_line.h"
#include "dosrt/dos_services.h"
#include "dosrt/process.h"
#include "dosrt/stream.h"
#include "pc/pc.h"

int main(int argc, char** argv);

extern "C" {
extern char __bss_start[], __bss_end[], __heap_start[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void dosrt_start(uint32_t psp_segment);
}

// The processor comes first. g++ -m16 -march=i386 emits 32-bit operands and registers
// everywhere, which an 8086, 8088 or 80286 does not run, so the first instructions are
// plain 8086 code (.code16: no operand- or address-size prefix, nothing newer than the
// 8086) that tells a 386 from its elders by FLAGS bits 12-15: an 8086 or 8088 always
// reads them as 1, an 80286 in real mode always as 0 (it cannot set them there), a 386
// can set IOPL and NT (bits 12-14; in virtual 8086 mode with IOPL 3, NT), so that under a
// memory manager the program still gets to say it needs real mode. An older processor gets
// "NAME needs an 80386 or later." on standard output through INT 21h, NAME being the
// program's file name as DOS 3 and later give it after the environment ("This program"
// without one), and exit code 11. The flags go back as DOS gave them.
asm(R"(
    .section .text.dosrt_entry, "ax", @progbits
    .code16
    .globl _start
_start:
    pushf                       # BX: the flags as DOS gave them
    popw %bx
    movw %bx, %ax               # bits 12-15 cleared: an 8086 sets them again
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je dosrt_cpu_too_old
    movw %bx, %ax               # IOPL and NT set: an 80286 clears them again
    orw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %bx
    popf
    testw $0x7000, %ax
    jz dosrt_cpu_too_old
    jmp dosrt_entry_386         # a near jump: the 8086 has conditional jumps of a byte only

    .globl dosrt_cpu_too_old
dosrt_cpu_too_old:
    pushw %bx
    popf
    cld
    movw 0x2C, %ax              # DS is the program segment prefix: the environment
    testw %ax, %ax
    jz .Lno_name
    movw %ax, %es
    xorw %di, %di
    xorb %al, %al
    movw $0x8000, %cx
.Lnext_variable:                # NAME=value strings up to an empty one
    cmpb %al, %es:(%di)
    je .Lvariables_end
    repne scasb
    jcxz .Lno_name
    jmp .Lnext_variable
.Lvariables_end:
    incw %di
    cmpw $1, %es:(%di)          # a count of strings after it, DOS 3 on: the path
    jb .Lno_name
    addw $2, %di
    movw %di, %si
.Lpath_character:               # SI: after the path's last \, / or :
    movb %es:(%di), %al
    incw %di
    testb %al, %al
    jz .Lpath_end
    cmpb $'\\, %al
    je .Lname_follows
    cmpb $':, %al
    je .Lname_follows
    cmpb $'/, %al
    jne .Lpath_character
.Lname_follows:
    movw %di, %si
    jmp .Lpath_character
.Lpath_end:                     # the name up to its extension, in capitals
    movb %es:(%si), %dl
    testb %dl, %dl
    jz .Lno_name
    cmpb $'., %dl
    je .Lno_name
    movw $12, %cx
.Lname_character:
    movb %es:(%si), %dl
    testb %dl, %dl
    jz .Lrest
    cmpb $'., %dl
    je .Lrest
    cmpb $'a, %dl
    jb .Lput_character
    cmpb $'z, %dl
    ja .Lput_character
    subb $0x20, %dl
.Lput_character:
    movb $0x02, %ah
    int $0x21
    incw %si
    loop .Lname_character
    jmp .Lrest
.Lno_name:
    movw %ss, %ax
    movw %ax, %ds
    movw $dosrt_cpu_no_name, %dx
    movb $0x09, %ah
    int $0x21
.Lrest:
    movw %ss, %ax
    movw %ax, %ds
    movw $dosrt_cpu_needs, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C0B, %ax           # exit code 11
    int $0x21

    .globl dosrt_entry_386
dosrt_entry_386:
    .code16gcc
)"
// DOS enters with DS = ES = the program segment prefix and SS:SP from the header. DS and
// ES become the data segment, which is SS; ESP loses any high bits, since g++'s code
// addresses the stack with all 32.
R"(
    movw %ds, %ax
    movw %ss, %dx
    movw %dx, %ds
    movw %dx, %es
    movzwl %sp, %esp
    cld
    movzwl %ax, %eax
    pushl %eax
    calll dosrt_start

    .section .rodata.dosrt_cpu, "a", @progbits
dosrt_cpu_no_name:
    .ascii "This program$"
dosrt_cpu_needs:
    .ascii " needs an 80386 or later.\r\n$"
    .text
)");

namespace {

constexpr uint16_t PSP_MEMORY_TOP = 0x02;     // the segment just past the program's block
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_TAIL_LENGTH = 0x80;
constexpr uint16_t PSP_TAIL = 0x81;
constexpr uint32_t DATA_SEGMENT_END = 0x10000;
constexpr uint32_t ENVIRONMENT_BYTES_MAX = 0x8000;  // DOS's limit

char command_tail[dosrt::COMMAND_TAIL_BYTES + 1];
char* arguments[dosrt::ARGUMENTS_MAX + 2];
char* no_environment[] = {nullptr};
char empty_text[] = "";

// The environment block: "NAME=value" strings, an empty one, a count word (DOS 3 on), and
// the program's full path. Copied as a whole; the path becomes argv[0].
void copy_environment(uint16_t segment) {
    dosrt::environment = no_environment;
    arguments[0] = empty_text;
    if (segment == 0) return;
    const pc::FarPtr block = pc::far_ptr(segment, 0);
    uint32_t at = 0;
    int strings = 0;
    while (at + 1 < ENVIRONMENT_BYTES_MAX && pc::peek8(pc::far_add_in_segment(block, uint16_t(at))) != 0) {
        while (at < ENVIRONMENT_BYTES_MAX && pc::peek8(pc::far_add_in_segment(block, uint16_t(at))) != 0) ++at;
        ++at;
        ++strings;
    }
    const uint32_t variables_end = at + 1;
    uint32_t end = variables_end;
    const bool has_path = pc::peek16(pc::far_add_in_segment(block, uint16_t(variables_end))) >= 1;
    if (has_path) {
        end += 2;
        while (end < ENVIRONMENT_BYTES_MAX && pc::peek8(pc::far_add_in_segment(block, uint16_t(end))) != 0) ++end;
        ++end;
    }
    char* copy = static_cast<char*>(malloc(end));
    char** table = static_cast<char**>(malloc((strings + 1) * sizeof(char*)));
    if (copy == nullptr || table == nullptr) return;
    pc::far_read(copy, block, uint16_t(end));
    char* s = copy;
    for (int i = 0; i < strings; ++i, s += strlen(s) + 1) table[i] = s;
    table[strings] = nullptr;
    dosrt::environment = table;
    if (has_path) arguments[0] = copy + variables_end + 2;
}

}  // namespace

void dosrt_start(uint32_t psp_segment) {
    memset(__bss_start, 0, size_t(__bss_end - __bss_start));
    const pc::FarPtr psp = pc::far_ptr(uint16_t(psp_segment), 0);

    const uint32_t block_end =
        (uint32_t(pc::peek16(pc::far_add_in_segment(psp, PSP_MEMORY_TOP))) - dosrt::data_segment()) * 16;
    const uint32_t heap_end = block_end < DATA_SEGMENT_END ? block_end : DATA_SEGMENT_END;
    const uint32_t heap_begin = reinterpret_cast<uint32_t>(__heap_start);
    dosrt::heap_start(__heap_start, heap_end > heap_begin ? heap_end - heap_begin : 0);
    dosrt::streams_start();

    copy_environment(pc::peek16(pc::far_add_in_segment(psp, PSP_ENVIRONMENT)));
    const uint8_t tail_length = pc::peek8(pc::far_add_in_segment(psp, PSP_TAIL_LENGTH));
    pc::far_read(command_tail, pc::far_add_in_segment(psp, PSP_TAIL),
                 tail_length <= dosrt::COMMAND_TAIL_BYTES ? tail_length : dosrt::COMMAND_TAIL_BYTES);
    const int argc = 1 + dosrt::split_command_tail(command_tail, arguments + 1);
    arguments[argc] = nullptr;

    for (void (**constructor)() = __init_array_start; constructor != __init_array_end; ++constructor) (*constructor)();
    exit(main(argc, arguments));
}
