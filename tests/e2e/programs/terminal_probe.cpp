// A program for the terminal front end's end-to-end tests. It stores a frame of code page
// 437 box characters with ASCII and Big5 text in it straight into video memory, puts the
// cursor inside, then, by its argument:
//   keys   reports every key read through the BIOS on standard output, until Esc;
//   exit9  ends with exit(9) from inside a call when the first key comes;
//   busy   writes its process id to "probe.pid" and keeps the machine busy until a
//          signal ends it.
// This file is compiled with -fexec-charset=BIG5: its Chinese text is stored as Big5.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xB800;
constexpr int COLUMNS = 80;
// Frame and text in one attribute: the case where only the box characters' shapes tell
// them from Big5 bytes.
constexpr uint8_t ATTR = 0x07;
constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t BIOS_TICKS_OFFSET = 0x006C;  // in segment 0040

void put(int row, int column, const char* bytes) {
    for (size_t i = 0; bytes[i]; ++i) {
        const uint16_t offset = uint16_t(((row * COLUMNS) + column + int(i)) * 2);
        pc::poke16(pc::far_ptr(VIDEO_SEGMENT, offset), uint16_t(ATTR << 8 | uint8_t(bytes[i])));
    }
}

void draw_screen() {
    put(2, 10, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    put(3, 10, "\xB3Hello, terminal   \xB3");
    put(4, 10, "\xB3中文視窗          \xB3");
    put(5, 10, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    pc::Regs r;
    r.ax = 0x0200;  // cursor to row 3, column 16
    r.dx = 0x0310;
    pc::intcall(0x10, r, r);
}

uint16_t read_key() {
    pc::Regs r;
    r.ax = 0x0000;
    pc::intcall(0x16, r, r);
    return r.ax;
}

[[noreturn]] void give_up(int code) { std::exit(code); }

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "keys";
    std::printf("before the take-over\n");
    std::fflush(stdout);
    draw_screen();

    if (std::strcmp(mode, "busy") == 0) {
        if (std::FILE* pid = std::fopen("probe.pid", "w")) {
            std::fprintf(pid, "%d\n", int(getpid()));
            std::fclose(pid);
        }
        for (;;) pc::peek8(pc::far_ptr(0x0040, BIOS_TICKS_OFFSET));
    }
    for (;;) {
        const uint16_t key = read_key();
        if (std::strcmp(mode, "exit9") == 0) {
            std::fprintf(stderr, "exit 9 after key %04X\n", key);
            give_up(9);
        }
        if (key == KEY_ESC) break;
        std::printf("key %04X\n", key);
    }
    std::fprintf(stderr, "standard error while taken over\n");
    return 0;
}
