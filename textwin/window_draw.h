// Window drawing: window_show, frames of single- and double-byte border strings, shadows,
// double-byte characters, and the line and divider primitives under them.
#pragma once

#include <stdint.h>

#include "textwin/window.h"

// Saves the screen under the window and its shadow margin (one row below, two columns
// right), blanks the window in its attribute, draws frame, shadow and centred title; then
// draws its input fields and runs the form: 1 when it is accepted, 0 when cancelled.
// -1 for a null window, 0 for one without fields. A window shown again is redrawn and keeps
// the screen saved the first time. Apart from the fields' editing, neither the hardware
// cursor nor the current window changes.
int16_t window_show(Window* window);

// Rectangles: top row, left column, height, width, frame included.
// The frame from an 8-byte (single-byte characters) or 16-byte (double-byte) border; any
// other length, or a zero height or width, draws nothing.
void draw_frame(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                const char* border);
// Attribute bytes only, one row below and two columns right; nothing for a negative attr.
void draw_shadow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr);

// A double-byte character is a 16-bit value in memory order: its low byte is the one first
// in the string and goes into the left cell. Both bytes are stored, 0 included.
void put_wide_char(int16_t row, int16_t column, uint16_t character, int16_t attr);
// `count` cells through vid_put_cell, rightward or downward; nothing for count <= 0.
void draw_hline(int16_t row, int16_t column, int16_t count, int16_t character, int16_t attr);
void draw_vline(int16_t row, int16_t column, int16_t count, int16_t character, int16_t attr);
// `count` double-byte characters, two columns per step rightward or one row downward.
void draw_wide_hline(int16_t row, int16_t column, int16_t count, uint16_t character, int16_t attr);
void draw_wide_vline(int16_t row, int16_t column, int16_t count, uint16_t character, int16_t attr);
// Dividers of `count` cells, tee at each end: downward (a column splitting a box) or
// rightward (a row splitting it). Nothing for count <= 0.
void draw_vsplit(int16_t row, int16_t column, int16_t count, int16_t attr);
void draw_hsplit(int16_t row, int16_t column, int16_t count, int16_t attr);
