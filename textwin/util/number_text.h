// Real numbers as text and back: cut to a count of significant digits, written with at
// most a count of decimals and no trailing zeros, rounded to cents, tested for zero.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Keeps the first n characters of the value's "%f" text that are neither '0' nor '.' (a
// minus sign counts) and turns every later digit into 0, in place: 1234.5678 with n = 2
// becomes 1200.0, 1005.25 stays 1005.0. Infinities and NaNs are left as they are.
void cut_digits(double* value, int16_t n);

// The value to `decimals` decimals without trailing zeros or a trailing point (100.0 with
// 2 gives "100"), in text_buffer; null for negative `decimals`.
const char* fixed_text(double value, int16_t decimals);

// 1 when the text reads as a decimal real equal to 0 (a text with no number in it reads
// as 0), 0 when not, -1 for a null text.
int16_t text_is_zero(const char* text);

// Formats the value with "%10.2f" into the caller's buffer of `size` bytes (cut to fit)
// and returns, in a static real, the value read back from that text at full length: the
// value rounded to two decimals.
const double* round_cents(char* buffer, size_t size, double value);
