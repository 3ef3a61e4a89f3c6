// Screen region save and restore.
#include "textwin/screen_save.h"

#include <stdio.h>
#include <stdlib.h>

#include "textwin/bios_video.h"

namespace {

constexpr int SCREEN_SAVE_EXIT_NO_MEMORY = 1;
constexpr char NO_MEMORY_TEXT[] = "Memory not enough !";
constexpr int16_t NO_MEMORY_ATTRIBUTE = 0x07;

struct Reserve {
    pc::FarPtr block;
    uint16_t paragraphs;
    uint16_t used;  // paragraphs handed out since its use began
    bool in_use;
};
Reserve reserve = {{0, 0}, 0, 0, false};

bool in_reserve(pc::FarPtr block) {
    return !pc::is_null(reserve.block) && block.seg >= reserve.block.seg &&
           block.seg < reserve.block.seg + reserve.paragraphs;
}

// Each piece at offset 0 of a segment of its own, as DOS's blocks are.
pc::FarPtr block_for(uint32_t bytes) {
    if (!reserve.in_use) return pc::far_alloc(bytes);
    const uint32_t paragraphs = (bytes + pc::PARAGRAPH_BYTES - 1) / pc::PARAGRAPH_BYTES;
    if (paragraphs > uint32_t(reserve.paragraphs - reserve.used)) return pc::FarPtr{0, 0};
    const pc::FarPtr piece = pc::far_ptr(uint16_t(reserve.block.seg + reserve.used), 0);
    reserve.used = uint16_t(reserve.used + paragraphs);
    return piece;
}

}  // namespace

bool screen_reserve_set_aside(uint32_t bytes) {
    screen_reserve_give_back();
    const pc::FarPtr block = pc::far_alloc(bytes);
    if (pc::is_null(block)) return false;
    reserve = {block, uint16_t(bytes / pc::PARAGRAPH_BYTES), 0, false};
    return true;
}

void screen_reserve_give_back() {
    pc::far_free(reserve.block);
    reserve = {{0, 0}, 0, 0, false};
}

void screen_reserve_use(bool on) {
    reserve.in_use = on && !pc::is_null(reserve.block);
    reserve.used = 0;
}

// Only the part of the rectangle on the page is kept: no cell off it is read or written
// back, and the block never grows past the screen's 4,000 bytes however large the
// rectangle. Save and restore clip alike, so the caller's rectangle still finds its block.
pc::FarPtr screen_save(int16_t row, int16_t column, int16_t rows, int16_t columns) {
    const VidRect on = vid_clip(row, column, rows, columns);
    if (on.rows == 0) return pc::far_ptr(0, 0);
    const uint16_t row_bytes = static_cast<uint16_t>(on.columns * 2);
    const pc::FarPtr block = block_for(static_cast<uint32_t>(on.rows) * row_bytes);
    if (pc::is_null(block)) screen_out_of_memory();
    screen_save_into(block, row, column, rows, columns);
    return block;
}

void screen_out_of_memory() {
    // The program ends here without giving the screen back; a blank screen leaves the
    // message readable.
    vid_blank_screen();
    if (vid_is_direct()) {
        vid_put_string(0, 0, NO_MEMORY_TEXT, NO_MEMORY_ATTRIBUTE);
        vid_set_cursor_pos(0, int16_t(sizeof NO_MEMORY_TEXT - 1));
    } else {
        fputs(NO_MEMORY_TEXT, stderr);
    }
    exit(SCREEN_SAVE_EXIT_NO_MEMORY);
}

void screen_save_into(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns) {
    if (pc::is_null(block)) return;
    const VidRect on = vid_clip(row, column, rows, columns);
    const uint16_t row_bytes = static_cast<uint16_t>(on.columns * 2);
    pc::FarPtr to = block;
    for (int16_t r = 0; r < on.rows; ++r, to = pc::far_add_in_segment(to, row_bytes))
        vid_read_cells(static_cast<int16_t>(on.row + r), on.column, on.columns, to);
}

void screen_restore(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns) {
    if (pc::is_null(block)) return;
    const VidRect on = vid_clip(row, column, rows, columns);
    const uint16_t row_bytes = static_cast<uint16_t>(on.columns * 2);
    pc::FarPtr from = block;
    for (int16_t r = 0; r < on.rows; ++r, from = pc::far_add_in_segment(from, row_bytes))
        vid_write_cells(static_cast<int16_t>(on.row + r), on.column, on.columns, from);
    screen_discard(block);
}

void screen_discard(pc::FarPtr block) {
    if (!pc::is_null(block) && !in_reserve(block)) pc::far_free(block);
}
