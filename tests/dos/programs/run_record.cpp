// RUNREC LOG PROGRAM [ARGUMENTS...]: runs PROGRAM (INT 21h 4Bh) with the arguments as its
// command tail, then writes LOG: a line "exit=CODE termination=TYPE" (4Dh), or
// "exec-error=CODE", and the 80x25 text page (character and attribute per cell) as it was
// before the program ran and as the program left it.
#include <stdio.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "pc/pc.h"
#include "textwin/bios_video.h"

namespace {

constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t DOS_EXEC = 0x4B;
constexpr uint8_t EXEC_LOAD_AND_RUN = 0x00;
constexpr uint8_t DOS_EXIT_CODE = 0x4D;
constexpr uint16_t PAGE_BYTES = VID_ROWS * VID_COLUMNS * 2;
constexpr int TAIL_BYTES = 127;
constexpr uint16_t PSP_FCB1 = 0x5C;
constexpr uint16_t PSP_FCB2 = 0x6C;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: RUNREC LOG PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    int length = 0;
    for (int i = 3; i < argc; ++i) {
        const int n = int(strlen(argv[i]));
        if (length + 1 + n > TAIL_BYTES - 1) break;
        tail[1 + length++] = ' ';
        memcpy(tail + 1 + length, argv[i], size_t(n));
        length += n;
    }
    tail[0] = char(length);
    tail[1 + length] = '\r';

    const uint16_t psp = own_psp();
    const pc::FarPtr tail_at = dosrt::near_far(tail);
    ExecBlock block{0, tail_at.off, tail_at.seg, PSP_FCB1, psp, PSP_FCB2, psp};

    read_page(before);
    fflush(stdout);
    pc::Regs regs;
    regs.ax = pc::Regs::pair(DOS_EXEC, EXEC_LOAD_AND_RUN);
    const pc::FarPtr name = dosrt::near_far(argv[2]);
    const pc::FarPtr block_at = dosrt::near_far(&block);
    regs.ds = name.seg;
    regs.dx = name.off;
    regs.es = block_at.seg;
    regs.bx = block_at.off;
    pc::intcall(INT_DOS, regs, regs);
    const bool started = !regs.carry();
    const uint16_t exec_error = regs.ax;
    if (started) {
        regs = pc::Regs{};
        regs.ax = pc::Regs::pair(DOS_EXIT_CODE, 0);
        pc::intcall(INT_DOS, regs, regs);
    }
    read_page(after);

    FILE* log = fopen(argv[1], "wb");
    if (log == nullptr) return 3;
    if (started)
        fprintf(log, "exit=%u termination=%u\r\n", unsigned(regs.al()), unsigned(regs.ah()));
    else
        fprintf(log, "exec-error=%u\r\n", unsigned(exec_error));
    fwrite(before, 1, PAGE_BYTES, log);
    fwrite(after, 1, PAGE_BYTES, log);
    return fclose(log) == 0 ? 0 : 3;
}
