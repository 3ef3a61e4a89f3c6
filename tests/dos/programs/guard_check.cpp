// GUARDCHK: TWSIM.EXE's emulated card and its video BIOS guard, linked as TWSIM links them,
// under a program of its own that brings the card into a state with the program's flash
// driver and then makes one call the card's BIOS would answer.
//
// GUARDCHK RESULTS: runs itself once for each case below (INT 21h 4Bh) and writes a line
// for each to the file RESULTS: "guard SETUP CALL: exit=N vectors=kept|changed
// int22=parent|elsewhere last=LINE", LINE the last line of the card's trace (the file
// TARNWICK_SIM_TRACE names) or empty. The vectors are INT 10h, 29h and 21h as they were
// before the run; INT 22h must point back into this program, as DOS sets it from the
// child's prefix when the child ends.
// GUARDCHK SETUP CALL: the case itself. SETUP: open (the card read), page (a page written
// at 9000h, past the demo card's image, each byte changed), load (a page load begun there), id (the chip in
// its ID mode), restart (a page written, then the video BIOS restarted). CALL: int10
// (AH=0Fh), int29, dos02, dos06, dos09, dos40 (handle 2), quiet (DOS calls that write
// nothing to the console, then a plain exit), kill (INT 21h 4Ch without the C library's
// exit), foreign29 (INT 29h on a stack not the program's, as DOS's console driver makes
// it, then a DOS call).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "flash/page_write.h"
#include "flash/protocol.h"
#include "machine/cpu.h"
#include "machine/hardware.h"
#include "pc/pc.h"
#include "textwin/bios_services.h"
#include "textwin/dos_call.h"

// INT 29h with AL = `character` on a stack in the block at `segment`, 1 KB from its start.
extern "C" void int29_on_stack_at(uint32_t segment, uint32_t character);
asm(R"(
    .text
    .globl int29_on_stack_at
int29_on_stack_at:
    pushl %ebp
    movl 8(%esp), %edx
    movl 12(%esp), %eax
    movw %ss, %cx
    movl %esp, %ebp
    cli
    movw %dx, %ss
    movl $0x400, %esp
    sti
    pushw %cx
    int $0x29
    popw %cx
    cli
    movw %cx, %ss
    movl %ebp, %esp
    sti
    popl %ebp
    retl
)");

namespace {

constexpr uint16_t CHECK_PAGE = 0x9000;
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_FAST_CONSOLE = 0x29;
constexpr uint8_t INT_TERMINATE_ADDRESS = 0x22;
constexpr uint8_t GUARDED_VECTORS[] = {INT_VIDEO, INT_FAST_CONSOLE, DOS_INTERRUPT};
constexpr uint8_t DOS_EXEC = 0x4B;
constexpr uint8_t DOS_EXIT_CODE = 0x4D;
constexpr uint8_t DOS_TERMINATE = 0x4C;
constexpr uint8_t DOS_VERSION = 0x30;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SETUP_FAILED = 3;
constexpr uint8_t EXIT_KILLED = 7;
constexpr uint16_t TRACE_BYTES = 4096;

const char* const CASES[][2] = {
    {"open", "int10"},    {"open", "dos09"},  {"page", "int10"}, {"load", "int29"},
    {"id", "dos40"},      {"page", "dos02"},  {"page", "dos06"}, {"page", "dos09"},
    {"page", "quiet"},    {"page", "kill"},   {"restart", "int10"}, {"page", "foreign29"},
};

pc::Regs call_dos(uint8_t function, pc::Regs regs = pc::Regs{}) { return dos_call(function, regs); }

bool set_up(const char* setup) {
    if (strcmp(setup, "open") == 0) {
        rom_read(0);
        return true;
    }
    // Every byte of the page other than the card holds (each run finds the last one's).
    uint8_t page[FLASH_PAGE_SIZE];
    for (uint16_t i = 0; i < FLASH_PAGE_SIZE; ++i) page[i] = uint8_t(~rom_read(uint16_t(CHECK_PAGE + i)));
    if (strcmp(setup, "load") == 0) {
        flash_unlock();
        flash_write_5555(FLASH_CMD_PAGE_WRITE);
        rom_write(CHECK_PAGE, page[0]);
        return true;
    }
    if (strcmp(setup, "id") == 0) {
        flash_unlock();
        flash_write_5555(FLASH_CMD_ID_ENTRY);
        return true;
    }
    uint16_t differs = 0;
    if (flash_write_page(CHECK_PAGE, page, differs) != PAGE_WRITTEN) return false;
    if (strcmp(setup, "restart") == 0) pc::far_call(VIDEO_BIOS_SEGMENT, VIDEO_BIOS_INIT_OFFSET, VIDEO_BIOS_SEGMENT);
    return strcmp(setup, "page") == 0 || strcmp(setup, "restart") == 0;
}

int run_case(const char* setup, const char* call) {
    if (!set_up(setup)) return EXIT_SETUP_FAILED;
    pc::Regs regs;
    static const char NOTHING[] = "$";
    static const char DOT[] = ".";
    if (strcmp(call, "int10") == 0) {
        regs.ax = pc::Regs::pair(0x0F, 0);
        pc::intcall(INT_VIDEO, regs, regs);
    } else if (strcmp(call, "int29") == 0) {
        regs.ax = '.';
        pc::intcall(INT_FAST_CONSOLE, regs, regs);
    } else if (strcmp(call, "dos02") == 0 || strcmp(call, "dos06") == 0) {
        regs.dx = '.';
        call_dos(call[4] == '2' ? 0x02 : 0x06, regs);
    } else if (strcmp(call, "dos09") == 0) {
        const pc::FarPtr text = dosrt::near_far(NOTHING);
        regs.ds = text.seg;
        regs.dx = text.off;
        call_dos(0x09, regs);
    } else if (strcmp(call, "dos40") == 0) {
        dosrt::dos_write(dosrt::DOS_HANDLE_STDERR, DOT, 1);
    } else if (strcmp(call, "quiet") == 0) {
        regs.dx = 0xFF;  // 06h reading
        call_dos(0x06, regs);
        const int16_t file = dosrt::dos_create("GUARD.TMP");
        if (file < 0 || dosrt::dos_write(file, DOT, 1) != 1 || dosrt::dos_close(file) != 0) return EXIT_SETUP_FAILED;
        dosrt::dos_delete("GUARD.TMP");
        call_dos(DOS_VERSION);
    } else if (strcmp(call, "kill") == 0) {
        regs.ax = pc::Regs::pair(DOS_TERMINATE, EXIT_KILLED);
        pc::intcall(DOS_INTERRUPT, regs, regs);
    } else if (strcmp(call, "foreign29") == 0) {
        const pc::FarPtr stack = pc::far_alloc(0x400);
        if (pc::is_null(stack)) return EXIT_SETUP_FAILED;
        int29_on_stack_at(stack.seg, '.');
        call_dos(DOS_VERSION);
    } else {
        return EXIT_USAGE;
    }
    return 0;
}

// The last line of the trace file, or an empty text.
void last_trace_line(char* line, uint16_t bytes) {
    line[0] = '\0';
    const char* name = getenv("TARNWICK_SIM_TRACE");
    const int16_t file = name != nullptr ? dosrt::dos_open(name, dosrt::DosAccess::Read) : -1;
    if (file < 0) return;
    static char text[TRACE_BYTES];
    const int32_t length = dosrt::dos_read(file, text, TRACE_BYTES - 1);
    dosrt::dos_close(file);
    if (length <= 0) return;
    text[length] = '\0';
    char* end = text + length;
    while (end > text && (end[-1] == '\n' || end[-1] == '\r')) *--end = '\0';
    char* start = end;
    while (start > text && start[-1] != '\n') --start;
    strncpy(line, start, bytes - 1);
    line[bytes - 1] = '\0';
}

// The exit code of the child run with `tail` (a length byte, the text, a carriage
// return), or -1 when it could not be run.
int run_child(const char* program, const char* tail) {
    struct __attribute__((packed)) {
        uint16_t environment, tail_off, tail_seg, fcb1_off, fcb1_seg, fcb2_off, fcb2_seg;
    } block{};
    const pc::FarPtr tail_at = dosrt::near_far(tail);
    block.tail_off = tail_at.off;
    block.tail_seg = tail_at.seg;
    // The prefix's two FCBs, as COMMAND passes them.
    const uint16_t psp = call_dos(DOS_GET_PSP).bx;
    block.fcb1_off = 0x5C;
    block.fcb1_seg = psp;
    block.fcb2_off = 0x6C;
    block.fcb2_seg = psp;
    const pc::FarPtr name = dosrt::near_far(program), block_at = dosrt::near_far(&block);
    pc::Regs regs;
    regs.ds = name.seg;
    regs.dx = name.off;
    regs.es = block_at.seg;
    regs.bx = block_at.off;
    regs = call_dos(DOS_EXEC, regs);
    if (regs.carry()) return -1;
    return call_dos(DOS_EXIT_CODE).al();
}

int run_all(const char* program, const char* results) {
    const int16_t out = dosrt::dos_create(results);
    if (out < 0) return EXIT_SETUP_FAILED;
    const uint16_t own_code = dosrt::code_far(reinterpret_cast<const void*>(&run_all)).seg;
    for (const auto& c : CASES) {
        pc::FarPtr before[sizeof GUARDED_VECTORS];
        for (size_t i = 0; i < sizeof GUARDED_VECTORS; ++i) before[i] = get_vector(GUARDED_VECTORS[i]);
        char tail[64];
        const int length = snprintf(tail + 1, sizeof tail - 2, " %s %s", c[0], c[1]);
        tail[0] = char(length);
        tail[1 + length] = '\r';
        const int code = run_child(program, tail);
        bool kept = true;
        for (size_t i = 0; i < sizeof GUARDED_VECTORS; ++i) {
            const pc::FarPtr now = get_vector(GUARDED_VECTORS[i]);
            kept = kept && now.seg == before[i].seg && now.off == before[i].off;
        }
        const bool int22_back = get_vector(INT_TERMINATE_ADDRESS).seg == own_code;
        char last[256];
        last_trace_line(last, sizeof last);
        char line[400];
        const int n = snprintf(line, sizeof line, "guard %s %s: exit=%d vectors=%s int22=%s last=%s\r\n", c[0], c[1],
                               code, kept ? "kept" : "changed", int22_back ? "parent" : "elsewhere", last);
        dosrt::dos_write(out, line, uint16_t(n));
    }
    return dosrt::dos_close(out) == 0 ? 0 : EXIT_SETUP_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return run_all(argv[0], argv[1]);
    if (argc == 3) return run_case(argv[1], argv[2]);
    fputs("usage: GUARDCHK RESULTS, or GUARDCHK SETUP CALL\n", stderr);
    return EXIT_USAGE;
}
