// ROM save and the yes/no prompt.
#include "app/rom_save.h"

#include <stdio.h>

#include "app/image_load.h"
#include "flash/hardware.h"
#include "textwin/bios_keyboard.h"
#include "textwin/window_output.h"

namespace {
constexpr uint32_t ROM_WINDOW_BYTES = 0x10000;
constexpr uint8_t ROM_SIZE_BYTE_OFFSET = 2;
}

int16_t ask_yes_no() {
    for (;;) {
        const char c = char(get_key() & 0xFF);
        if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            window_printf("%c\n", c);
            return (c == 'n' || c == 'N') ? 1 : 0;
        }
    }
}

uint16_t save_rom_image(const char* file_name) {
    if (FILE* existing = fopen(file_name, "rb")) {
        window_printf("%s already exist, overwrite it ? (y/n)", file_name);
        const int16_t answer = ask_yes_no();
        fclose(existing);
        if (answer == 1) return SAVE_KEPT;
    }
    FILE* file = fopen(file_name, "w+b");
    if (!file) {
        window_printf("Cannot create %s!\n", file_name);
        return SAVE_FAILED;
    }
    window_printf("Saving BIOS image to file %s... ", file_name);
    uint32_t rom_length = uint32_t(rom_read(ROM_SIZE_BYTE_OFFSET)) * IMAGE_UNIT;
    if (rom_length > ROM_WINDOW_BYTES) {
        // The window addresses 64 KB; a size byte above 128 claims more than there is.
        window_printf("size byte %u exceeds the window, whole 64 KB saved... ", unsigned(rom_length / IMAGE_UNIT));
        rom_length = ROM_WINDOW_BYTES;
    }
    bool written = true;
    for (uint32_t offset = 0; offset < rom_length && written; ++offset)
        written = fputc(rom_read(uint16_t(offset)), file) != EOF;
    // A full disk may show only when the buffer goes out at the close.
    const bool closed = fclose(file) == 0;
    if (!written || !closed) {
        remove(file_name);
        window_printf("write error, %s removed!\n", file_name);
        return SAVE_FAILED;
    }
    window_printf("Succeed\n");
    return SAVE_WRITTEN;
}
