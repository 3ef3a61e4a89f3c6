// Output at fixed places that leaves the windows' output cursors alone: text and cells
// relative to the current window's interior, numbers and formatted text at absolute screen
// positions, and formatted text through the BIOS teletype service.
#pragma once

#include <stdint.h>

// Bytes that put_printf and tty_printf format into, terminating zero included; longer text
// is cut.
constexpr int16_t PUT_FORMAT_BUFFER_SIZE = 256;

// ---- relative to the current window's interior; nothing without a current window. Text is
// not cut to the interior: it runs on past its right edge, up to the screen's. -------------
void win_put_nstr(int16_t row, int16_t col, const char* text, int16_t n, int16_t attr);  // n at most its length
void win_put_nstr_plain(int16_t row, int16_t col, const char* text, int16_t n);  // window's attr
void win_put_str(int16_t row, int16_t col, const char* text);                     // window's attr
void win_put_str_attr(int16_t row, int16_t col, const char* text, int16_t attr);
void win_put_char(int16_t row, int16_t col, int16_t ch, int16_t attr);  // character 0 writes nothing

// ---- absolute screen positions ------------------------------------------------------------
void put_int(int16_t row, int16_t col, int16_t value, int16_t attr);
void put_long(int16_t row, int16_t col, int32_t value, int16_t attr);
// `digits` significant digits, fixed or exponent form as %g picks.
void put_real(int16_t row, int16_t col, double value, int16_t digits, int16_t attr);
void put_printf(int16_t row, int16_t col, int16_t attr, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// ---- BIOS teletype on page 0: moves the BIOS cursor; carriage return, line feed,
// backspace and bell act as the BIOS does ---------------------------------------------------
int tty_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // characters sent
void tty_putc(int16_t ch);
