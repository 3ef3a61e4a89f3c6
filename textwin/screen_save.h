// Screen region save and restore: a rectangle's cells copied into a far block of their own
// (rows x columns cells, row after row, no header) and back.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Top row, left column, rows, columns. Ends the program (screen blanked, "Memory not
// enough !" on standard error, exit code 1) when no block can be had.
pc::FarPtr screen_save(int16_t row, int16_t column, int16_t rows, int16_t columns);
// Writes the block back into a rectangle of the size it was saved from, then frees it.
void screen_restore(pc::FarPtr block, int16_t row, int16_t column, int16_t rows, int16_t columns);
