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

// DOS enters with DS = ES = the program segment prefix and SS:SP from the header. DS and
// ES become the data segment, which is SS; ESP loses any high bits, since g++'s code
// addresses the stack with all 32.
asm(R"(
    .section .text.dosrt_entry, "ax", @progbits
    .globl _start
_start:
    movw %ds, %ax
    movw %ss, %dx
    movw %dx, %ds
    movw %dx, %es
    movzwl %sp, %esp
    cld
    movzwl %ax, %eax
    pushl %eax
    calll dosrt_start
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
