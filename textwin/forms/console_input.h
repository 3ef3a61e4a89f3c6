// A window as a console: line output, line input and scanf-style input at the current
// window's output cursor, read with the line editor; standard input and output when no
// window is current.
#pragma once

#include <stdint.h>

constexpr int16_t CONSOLE_LINE_CHARS = 256;  // the line win_scanf reads

// Set by input_esc_on, cleared by input_esc_off: a win_scanf line left with Esc then gives
// -1 at once instead of being converted as the blank line it is.
extern uint8_t esc_cancels_input;
void input_esc_on();
void input_esc_off();

// The text as it is (a percent sign shows) and a line end. The result of window_printf, or
// without a window that of puts.
int win_puts(const char* text);
// Edits `buffer` in place at the window's output cursor over the rest of the interior row,
// then ends the line; its length on entry is its capacity (callers pad it with blanks).
// Without a window a line of standard input is read into it, at most that many characters
// (the rest of a longer line is passed over), the line end dropped. Returns `buffer`, or
// null for Esc, end of input, or a null or empty buffer.
char* win_gets(char* buffer);
// Reads a line (with a window) or one blank-delimited word (without), then converts it
// into the pointers that follow, one conversion of `format` each, up to a null pointer.
// The number of pointers processed, or -1 (empty format, Esc with esc_cancels_input or
// without a window, or a conversion that found no input). `format` is not written to.
int16_t win_scanf(const char* format, ...);
