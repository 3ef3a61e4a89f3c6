// Blank-handling string utilities and the library-wide text buffer their results share.
// A blank is the space character (0x20) only.
#pragma once

#include <stdint.h>

constexpr int16_t TEXT_BUFFER_BYTES = 200;

// The result of left_justify, trim_right, trim_both, strip_blanks and fixed_text, valid
// until the next of them. A result longer than 199 characters is cut there.
extern char text_buffer[TEXT_BUFFER_BYTES];

// Each returns null for a null text.
// The text moved left over its leading blanks, blank-filled to its own length.
const char* left_justify(const char* text);
const char* trim_right(const char* text);    // without trailing blanks
const char* trim_both(const char* text);     // without trailing, then leading blanks
const char* strip_blanks(const char* text);  // without any blank
// Points into `text`: its last character that is not a blank; null when there is none.
const char* last_nonblank(const char* text);
// The first character of `text` that occurs in `set`, or null.
const char* find_any(const char* text, const char* set);

// n copies of ch in a heap string the library keeps until the next call, which frees it;
// a negative n gives an empty string, no memory a null pointer.
const char* repeat_char(char ch, int16_t n);

// Exchanges the two texts through a heap copy of `a`; each must have room for the other.
// 0 when done, -1 for a null text, 1 when the heap has no room for the copy.
int16_t swap_strings(char* a, char* b);
