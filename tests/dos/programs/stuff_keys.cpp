// KEYS WORD...: stores each BIOS key word (hexadecimal, scan code high, ASCII low: 1C0D is
// Enter) in the keyboard buffer of the BIOS data area, where the next program's INT 16h
// finds it as a key pressed.
#include <stdlib.h>

#include "textwin/bios_keyboard.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) stuff_key(uint16_t(strtol(argv[i], nullptr, 16)));
    return 0;
}
