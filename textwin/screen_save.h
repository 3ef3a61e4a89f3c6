// Screen region save and restore: a rectangle's cells copied into a far block of their own
// (rows x columns cells, row after row, no header) and back.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Top row, left column, rows, columns. Only the cells of the rectangle on the page are
// kept (a rectangle inside it gives the full rows x columns block); one with no cell on the
// page keeps nothing and gives a null block, which screen_restore takes. Ends the program
// with screen_out_of_memory when no block can be had.
pc::FarPtr screen_save(int16_t row, int16_t column, int16_t rows, int16_t columns);
// Ends the program for want of memory, without giving the screen back: the screen blanked,
// "Memory not enough !" on standard error (in direct mode, which writes no console, at
// the top of the blank screen, the cursor after it), exit code 1. For any block a caller
// cannot do without.
[[noreturn]] void screen_out_of_memory();
// Writes the block back into the rectangle it was saved from, then frees it; null ignored.
void screen_restore(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns);
// For a copy that must be had before work that may not stop halfway: a block taken early
// with screen_save is filled again with the rectangle's cells as they are now (a rectangle
// of the size it was saved from), or given up without being written back.
void screen_save_into(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns);
void screen_discard(pc::FarPtr block);

// A reserve for the time DOS waits for a critical-error handler, when it must not be asked
// for memory: a block set aside beforehand, from which screen_save hands out pieces in turn
// while the reserve is in use, and into which screen_restore frees nothing; all of it is
// free again each time its use begins.
bool screen_reserve_set_aside(uint32_t bytes);  // false, and none, when DOS has no such block
void screen_reserve_give_back();
void screen_reserve_use(bool on);
