// RUNREC LOG KEYS PROGRAM [ARGUMENTS...]: runs PROGRAM (INT 21h 4Bh) with the arguments as
// its command tail, typing KEYS as it asks for them, then writes LOG: a line "exit=CODE
// termination=TYPE" (4Dh), or "exec-error=CODE", then 80x25 text pages (character and
// attribute per cell): the screen before the program ran, the screen it left, and the
// screen at each key it asked for, in order.
//
// KEYS is "-" (none) or BIOS key words in hexadecimal joined by commas (scan code high,
// ASCII low: 1C0D is Enter). A key goes into the BIOS keyboard buffer when the program
// waits for one with the buffer empty (see the hooks below), so a poll made while it
// works finds nothing, as on a PC whose user types only when asked. A word written after
// a P (P011B: Esc) is typed at the next poll instead, waiting or not: a key pressed while
// the program works, as during its verification; after PP at the poll after that, and so
// on, one poll for each P (up to 255). A program that asks
// for a key after the last one is ended with exit code 121, so a case that runs out of
// keys fails on its own rather than holding up the cases after it.
//
// With RUNREC_FREE=BYTES in the environment, the program gets no more than that much
// conventional memory: RUNREC holds the rest of the largest free block while it runs (the
// DOS memory a program needs is measured with it: bench/dos_memory.sh).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "pc/pc.h"
#include "textwin/bios_services.h"
#include "textwin/bios_video.h"

constexpr uint16_t RUNREC_MAX_KEYS = 32;
constexpr uint16_t RUNREC_MAX_SCREENS = 16;
constexpr uint16_t PAGE_BYTES = VID_ROWS * VID_COLUMNS * 2;
constexpr uint16_t PAGE_PARAGRAPHS = PAGE_BYTES / pc::PARAGRAPH_BYTES;
static_assert(PAGE_BYTES % 16 == 0, "a captured screen starts a segment of its own");
constexpr uint16_t RUNREC_POLLS_FOR_A_WAIT = 32;
// The hooks below spell these out: 16 screens of 250 paragraphs, 2,000 cells each, and 32
// polls for a wait.
static_assert(RUNREC_MAX_SCREENS == 16 && PAGE_PARAGRAPHS == 250 && PAGE_BYTES == 2000 * 2 &&
              RUNREC_POLLS_FOR_A_WAIT == 32);

// What the keyboard hook reads and keeps; RUNREC's data segment.
extern "C" {
uint16_t runrec_keys[RUNREC_MAX_KEYS];
// Nonzero: typed at that poll from the one before it was typed, whatever came between (the
// hook counts it down).
uint8_t runrec_key_at_poll[RUNREC_MAX_KEYS];
uint16_t runrec_key_count;
uint16_t runrec_key_next;
uint16_t runrec_video_segment;
uint16_t runrec_screen_block;  // RUNREC_MAX_SCREENS pages, one after the other
uint16_t runrec_screen_count;
// In the code segment: the hooks reach the data segment and the BIOS's handlers through them.
extern uint16_t runrec_data_segment;
extern uint16_t runrec_bios_int10[2];  // offset, segment
extern uint16_t runrec_bios_int16[2];
void runrec_int10();
void runrec_int16();
}

// The hooks. They run on the program's stack with the program's DS: they keep to registers
// they save, and the BIOS's handlers do the rest. The program waits for a key by reading
// one (INT 16h 00h, 10h) or by polling for one (01h, 11h) over and over; the verification's
// poll after each byte is no wait, and is told apart by the progress it shows every 16
// bytes on the cursor's row: RUNREC_POLLS_FOR_A_WAIT empty polls with no video call
// (INT 10h) between them and the cursor's row the same at the last as at the first are a
// wait. The row is compared by a sum of its cells, each added and rotated, so that a
// changed digit or two cells swapped change it.
asm(R"(
    .text
    .code16
    .globl runrec_data_segment, runrec_bios_int10, runrec_bios_int16, runrec_int10, runrec_int16
runrec_data_segment: .word 0
runrec_bios_int10: .word 0, 0
runrec_bios_int16: .word 0, 0
runrec_empty_polls: .word 0
runrec_row_sum: .word 0
runrec_int10:
    movw $0, %cs:runrec_empty_polls
    ljmp *%cs:runrec_bios_int10
runrec_int16:
    pushf
    push %ds
    push %es
    push %si
    push %di
    push %cx
    push %bx
    push %ax
    cld
    movw $0x40, %bx
    movw %bx, %es
    movw %es:0x1A, %bx
    cmpw %es:0x1C, %bx
    jne 9f                              # a key is waiting: the BIOS gives it
    movw %cs:runrec_data_segment, %ds
    andb $0xEF, %ah                     # the enhanced services as the plain ones
    cmpb $0x00, %ah
    je 1f                               # a read: the program waits
    cmpb $0x01, %ah
    jne 9f
    movw runrec_key_next, %bx
    cmpw runrec_key_count, %bx
    jae 4f
    cmpb $0, runrec_key_at_poll(%bx)
    je 4f
    decb runrec_key_at_poll(%bx)
    jz 1f                               # a key typed while the program works
    jmp 9f                              # at a later poll
4:  cmpw $0, %cs:runrec_empty_polls
    jne 5f
    call runrec_cursor_row_sum
    movw %ax, %cs:runrec_row_sum
5:  incw %cs:runrec_empty_polls
    cmpw $32, %cs:runrec_empty_polls
    jb 9f
    call runrec_cursor_row_sum
    cmpw %cs:runrec_row_sum, %ax
    je 1f                               # nothing shown meanwhile: a wait
    movw $0, %cs:runrec_empty_polls     # progress shown: the program works
    jmp 9f
1:  movw $0, %cs:runrec_empty_polls
    # The screen the program asks on, while there is room.
    movw runrec_screen_count, %ax
    cmpw $16, %ax
    jae 2f
    incw runrec_screen_count
    imulw $250, %ax, %ax
    addw runrec_screen_block, %ax
    movw %ax, %es
    xorw %di, %di
    xorw %si, %si
    movw $2000, %cx
    pushw %ds
    movw runrec_video_segment, %ds
    rep movsw
    popw %ds
2:  movw runrec_key_next, %bx
    cmpw runrec_key_count, %bx
    jae 8f
    incw runrec_key_next
    shlw $1, %bx
    movw runrec_keys(%bx), %cx
    # Into the ring at its tail (0040:001C), which wraps from its end (0082) to its start (0080).
    movw $0x40, %ax
    movw %ax, %es
    movw %es:0x1C, %bx
    movw %cx, %es:(%bx)
    addw $2, %bx
    cmpw %es:0x82, %bx
    jb 3f
    movw %es:0x80, %bx
3:  movw %bx, %es:0x1C
9:  pop %ax
    pop %bx
    pop %cx
    pop %di
    pop %si
    pop %es
    pop %ds
    popf
    ljmp *%cs:runrec_bios_int16
8:  movw $0x4C79, %ax                   # no key left: end the program with 121
    int $0x21

    # AX: the sum of the cells of page 0's cursor row (row 0 for a cursor off the page), with
    # DS the data segment; BX, CX, SI and ES are the caller's to lose.
runrec_cursor_row_sum:
    movw $0x40, %ax
    movw %ax, %es
    xorw %ax, %ax
    movb %es:0x51, %al
    cmpw $25, %ax
    jb 6f
    xorw %ax, %ax
6:  imulw $160, %ax, %si
    movw runrec_video_segment, %es
    movw $80, %cx
    xorw %ax, %ax
7:  addw %es:(%si), %ax
    rolw $1, %ax
    addw $2, %si
    loop 7b
    ret
    .code16gcc
)");

namespace {

constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint8_t DOS_EXEC = 0x4B;
constexpr uint8_t EXEC_LOAD_AND_RUN = 0x00;
constexpr uint8_t DOS_EXIT_CODE = 0x4D;
constexpr int TAIL_BYTES = 127;
constexpr uint16_t PSP_FCB1 = 0x5C;
constexpr uint16_t PSP_FCB2 = 0x6C;
constexpr uint8_t DOS_ALLOCATE = 0x48;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NOT_RECORDED = 3;

// The EXEC parameter block: environment segment (0: a copy of ours), command tail, the two
// FCBs DOS copies into the child's prefix.
struct __attribute__((packed)) ExecBlock {
    uint16_t environment;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
};

char before[PAGE_BYTES];
char after[PAGE_BYTES];
char tail[TAIL_BYTES + 2];  // length byte, text, carriage return

void read_page(char* page) {
    vid_query_mode();
    pc::far_read(page, vid_cell_address(0, 0), PAGE_BYTES);
}

uint16_t own_psp() {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(0x62, 0);
    pc::intcall(INT_DOS, regs, regs);
    return regs.bx;
}

bool parse_keys(const char* text) {
    if (strcmp(text, "-") == 0) return true;
    while (*text != '\0') {
        unsigned at_poll = 0;
        for (; *text == 'P' || *text == 'p'; ++text) ++at_poll;
        if (at_poll > 0xFF) return false;
        char* end = nullptr;
        const long key = strtol(text, &end, 16);
        if (end == text || key < 0 || key > 0xFFFF || runrec_key_count == RUNREC_MAX_KEYS) return false;
        runrec_key_at_poll[runrec_key_count] = uint8_t(at_poll);
        runrec_keys[runrec_key_count++] = uint16_t(key);
        if (*end == ',') ++end;
        else if (*end != '\0') return false;
        text = end;
    }
    return true;
}

// The largest free block less `free_bytes` (and the paragraph of the memory control block
// that then heads what is left), taken as a block of its own; null when the free block is
// no larger than that already.
pc::FarPtr hold_all_but(uint32_t free_bytes) {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(DOS_ALLOCATE, 0);
    regs.bx = 0xFFFF;
    pc::intcall(INT_DOS, regs, regs);  // fails, and says the largest block
    const uint32_t largest = uint32_t(regs.bx) * pc::PARAGRAPH_BYTES;
    const uint32_t left = (free_bytes + pc::PARAGRAPH_BYTES - 1) / pc::PARAGRAPH_BYTES * pc::PARAGRAPH_BYTES;
    if (largest <= left + pc::PARAGRAPH_BYTES) return pc::far_ptr(0, 0);
    return pc::far_alloc(largest - left - pc::PARAGRAPH_BYTES);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !parse_keys(argv[2])) {
        fputs("usage: RUNREC LOG KEYS PROGRAM [ARGUMENTS...]; KEYS - or hexadecimal key words joined by commas,\n"
              "each typed when the program waits for a key, or after P at its next poll (PP the one after)\n",
              stderr);
        return EXIT_USAGE;
    }
    int length = 0;
    for (int i = 4; i < argc; ++i) {
        const int n = int(strlen(argv[i]));
        if (length + 1 + n > TAIL_BYTES - 1) break;
        tail[1 + length++] = ' ';
        memcpy(tail + 1 + length, argv[i], size_t(n));
        length += n;
    }
    tail[0] = char(length);
    tail[1 + length] = '\r';

    const pc::FarPtr screens = pc::far_alloc(uint32_t(RUNREC_MAX_SCREENS) * PAGE_BYTES);
    if (pc::is_null(screens)) {
        fputs("RUNREC: no DOS memory for the screens\n", stderr);
        return EXIT_NOT_RECORDED;
    }
    runrec_screen_block = screens.seg;
    runrec_video_segment = vid_cell_address(0, 0).seg;

    const char* free_limit = getenv("RUNREC_FREE");
    const pc::FarPtr held =
        free_limit != nullptr ? hold_all_but(uint32_t(strtol(free_limit, nullptr, 10))) : pc::far_ptr(0, 0);

    const uint16_t psp = own_psp();
    const pc::FarPtr tail_at = dosrt::near_far(tail);
    ExecBlock block{0, tail_at.off, tail_at.seg, PSP_FCB1, psp, PSP_FCB2, psp};

    read_page(before);
    fflush(stdout);
    const pc::FarPtr bios_int10 = get_vector(INT_VIDEO);
    const pc::FarPtr bios_int16 = get_vector(INT_KEYBOARD);
    pc::poke16(dosrt::code_far(&runrec_data_segment), dosrt::data_segment());
    pc::poke16(dosrt::code_far(&runrec_bios_int10[0]), bios_int10.off);
    pc::poke16(dosrt::code_far(&runrec_bios_int10[1]), bios_int10.seg);
    pc::poke16(dosrt::code_far(&runrec_bios_int16[0]), bios_int16.off);
    pc::poke16(dosrt::code_far(&runrec_bios_int16[1]), bios_int16.seg);
    set_vector(INT_VIDEO, dosrt::code_far(reinterpret_cast<const void*>(&runrec_int10)));
    set_vector(INT_KEYBOARD, dosrt::code_far(reinterpret_cast<const void*>(&runrec_int16)));

    pc::Regs regs;
    regs.ax = pc::Regs::pair(DOS_EXEC, EXEC_LOAD_AND_RUN);
    const pc::FarPtr name = dosrt::near_far(argv[3]);
    const pc::FarPtr block_at = dosrt::near_far(&block);
    regs.ds = name.seg;
    regs.dx = name.off;
    regs.es = block_at.seg;
    regs.bx = block_at.off;
    pc::intcall(INT_DOS, regs, regs);
    set_vector(INT_KEYBOARD, bios_int16);
    set_vector(INT_VIDEO, bios_int10);
    pc::far_free(held);
    const bool started = !regs.carry();
    const uint16_t exec_error = regs.ax;
    if (started) {
        regs = pc::Regs{};
        regs.ax = pc::Regs::pair(DOS_EXIT_CODE, 0);
        pc::intcall(INT_DOS, regs, regs);
    }
    read_page(after);

    FILE* log = fopen(argv[1], "wb");
    if (log == nullptr) return EXIT_NOT_RECORDED;
    if (started)
        fprintf(log, "exit=%u termination=%u\r\n", unsigned(regs.al()), unsigned(regs.ah()));
    else
        fprintf(log, "exec-error=%u\r\n", unsigned(exec_error));
    fwrite(before, 1, PAGE_BYTES, log);
    fwrite(after, 1, PAGE_BYTES, log);
    char page[PAGE_BYTES];
    for (uint16_t i = 0; i < runrec_screen_count; ++i) {
        pc::far_read(page, pc::far_block_at(screens, uint32_t(i) * PAGE_BYTES), PAGE_BYTES);
        fwrite(page, 1, PAGE_BYTES, log);
    }
    pc::far_free(screens);
    return fclose(log) == 0 ? 0 : EXIT_NOT_RECORDED;
}
