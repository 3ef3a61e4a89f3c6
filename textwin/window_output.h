// Formatted text into the current window: wrapping at the interior's right edge, scrolling
// its lines up past the bottom, the hardware cursor left where the next text goes.
#pragma once

#include <stdint.h>

// Bytes of the buffer one call formats into, terminating zero included; longer text is cut.
constexpr int16_t FORMAT_BUFFER_SIZE = 1004;

// printf-style. Tab moves 8 columns, line feed ends the line, carriage return goes to the
// left edge; every other byte is stored as a character. Returns the length of the text
// written (at most FORMAT_BUFFER_SIZE - 1); with no current window the text goes to
// standard output and the result is that of vprintf, but in direct mode (bios_video.h),
// which writes no console: there it is written at the cursor as teletype output.
int window_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cursor to the start of the next interior line of the current window, scrolling the
// interior up one line at the bottom. Nothing without a current window.
void window_newline();
