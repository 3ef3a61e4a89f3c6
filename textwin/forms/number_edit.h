// Number editors: a 16-bit integer or a real edited as right-aligned text, converted and
// edited again until it lies within its bounds; range_error reports a bad value on the
// bottom screen row.
#pragma once

#include <stdint.h>

// Label of the range messages, "valid range" until a caller points it at another text.
extern const char* range_label;

// Edits *value at screen (row, col), `width` columns, formatted right-aligned; the first
// typed character replaces the old number. A number outside min..max is reported and never
// stored; the edit starts again from *value. Returns the result of the last text_edit
// (EDIT_CANCEL leaves *value as it was, also for a null value).
int16_t int_edit(int16_t row, int16_t col, int16_t* value, const char* picture, int16_t min,
                 int16_t max, int16_t width, int16_t attr);
// The same for a real with `decimals` digits after the point.
int16_t real_edit(int16_t row, int16_t col, double* value, const char* picture, double min,
                  double max, int16_t width, int16_t decimals, int16_t attr);
// The message and a press-any-key text on row 24 in reverse video, a bell; waits for a key
// and puts the row back. Text past the row's 80 columns is cut.
void range_error(const char* message);

// (row, col) relative to the current window's interior; EDIT_CANCEL when there is none.
int16_t win_int_edit(int16_t row, int16_t col, int16_t* value, const char* picture,
                     int16_t min, int16_t max, int16_t width, int16_t attr);
int16_t win_real_edit(int16_t row, int16_t col, double* value, const char* picture,
                      double min, double max, int16_t width, int16_t decimals, int16_t attr);
