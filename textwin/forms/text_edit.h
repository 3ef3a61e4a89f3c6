// The one-line editor: a horizontally scrolling view over an edit buffer, insert and
// overwrite, a picture that filters typed characters; and its window-relative entry.
#pragma once

#include <stdint.h>

// Results of text_edit. The four moves and Tab come only in form mode.
constexpr int16_t EDIT_CANCEL = -1;
constexpr int16_t EDIT_CHANGED = 0;
constexpr int16_t EDIT_UNTOUCHED = 1;
constexpr int16_t EDIT_UP = 2;
constexpr int16_t EDIT_DOWN = 3;
constexpr int16_t EDIT_WORD_LEFT = 4;
constexpr int16_t EDIT_WORD_RIGHT = 5;
constexpr int16_t EDIT_TAB = 9;

constexpr int16_t EDIT_BUFFER_CHARS = 256;  // longest buffer text_edit takes

// 1 while a form field is being edited: Tab, Up, Down, Ctrl+Left and Ctrl+Right then end
// the edit instead of being keys of the text.
extern uint8_t form_mode;

// Edits the zero-terminated `buffer` in place at screen (row, col). The buffer's length on
// entry is its capacity (callers pad it with blanks); `width` columns of it are visible, at
// most the capacity, all of it for a width below 1. `replace_first` non-zero empties the
// text when the first character is typed. Every result but EDIT_CANCEL leaves the edited
// text in `buffer`, never longer than the capacity. A null or empty buffer, or one longer
// than EDIT_BUFFER_CHARS, gives EDIT_CANCEL at once, nothing drawn.
int16_t text_edit(int16_t row, int16_t col, char* buffer, const char* picture, int16_t width,
                  int16_t attr, int16_t replace_first);
// The same with (row, col) relative to the current window's interior; EDIT_CANCEL without
// editing when there is no current window.
int16_t win_text_edit(int16_t row, int16_t col, char* buffer, const char* picture,
                      int16_t width, int16_t attr, int16_t replace_first);
