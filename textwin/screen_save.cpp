// Screen region save and restore.
#include "textwin/screen_save.h"

#include <stdio.h>
#include <stdlib.h>

#include "textwin/bios_video.h"

namespace {

constexpr int SCREEN_SAVE_EXIT_NO_MEMORY = 1;

}  // namespace

pc::FarPtr screen_save(int16_t row, int16_t column, int16_t rows, int16_t columns) {
    const uint16_t row_bytes = static_cast<uint16_t>(columns * 2);
    const pc::FarPtr block = pc::far_alloc(static_cast<uint32_t>(rows) * row_bytes);
    if (pc::is_null(block)) {
        // The program ends here without giving the screen back; a blank screen leaves the
        // message readable.
        vid_blank_screen();
        fputs("Memory not enough !", stderr);
        exit(SCREEN_SAVE_EXIT_NO_MEMORY);
    }
    pc::FarPtr to = block;
    for (int16_t r = 0; r < rows; ++r, to = pc::far_add(to, row_bytes))
        pc::far_copy(to, vid_cell_address(static_cast<int16_t>(row + r), column), row_bytes);
    return block;
}

void screen_restore(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns) {
    if (pc::is_null(block)) return;
    const uint16_t row_bytes = static_cast<uint16_t>(columns * 2);
    pc::FarPtr from = block;
    for (int16_t r = 0; r < rows; ++r, from = pc::far_add(from, row_bytes))
        pc::far_copy(vid_cell_address(static_cast<int16_t>(row + r), column), from, row_bytes);
    pc::far_free(block);
}
