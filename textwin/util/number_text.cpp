// Real numbers as text and back, through the C library's bounded formatting and strtod.
#include "textwin/util/number_text.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "textwin/util/string_text.h"

namespace {

// "%f" of the largest double: a sign, 309 digits, the point, six decimals and the NUL.
constexpr size_t REAL_TEXT_BYTES = 1 + 309 + 1 + 6 + 1;

double rounded_cents = 0.0;

bool is_finite(double value) { return value - value == 0.0; }

// Drops the zeros that end the decimals, and the point when nothing is left after it.
void drop_trailing_zeros(char* digits) {
    char* point = strchr(digits, '.');
    if (point == nullptr) return;
    char* end = digits + strlen(digits);
    while (end > point + 1 && end[-1] == '0') --end;
    if (end == point + 1) end = point;
    *end = '\0';
}

}  // namespace

void cut_digits(double* value, int16_t n) {
    if (value == nullptr || !is_finite(*value)) return;
    char text[REAL_TEXT_BYTES];
    snprintf(text, sizeof text, "%f", *value);
    size_t i = 0;
    for (int16_t counted = 0; text[i] != '\0' && counted < n; ++i)
        if (text[i] != '0' && text[i] != '.') ++counted;
    for (; text[i] != '\0'; ++i)
        if (text[i] != '.') text[i] = '0';
    *value = strtod(text, nullptr);
}

const char* fixed_text(double value, int16_t decimals) {
    if (decimals < 0) return nullptr;
    // The sign goes in front of the digits of the magnitude, as the fixed-point
    // conversion's separate sign would put it.
    const bool negative = value < 0.0;
    const size_t sign_bytes = negative ? 1 : 0;
    char* digits = text_buffer + sign_bytes;
    text_buffer[0] = '-';
    snprintf(digits, sizeof text_buffer - sign_bytes, "%.*f", decimals, negative ? -value : value);
    drop_trailing_zeros(digits);
    return text_buffer;
}

int16_t text_is_zero(const char* text) {
    if (text == nullptr) return -1;
    return strtod(text, nullptr) == 0.0 ? 1 : 0;
}

const double* round_cents(char* buffer, size_t size, double value) {
    char text[REAL_TEXT_BYTES];
    snprintf(text, sizeof text, "%10.2f", value);
    if (buffer != nullptr && size > 0) snprintf(buffer, size, "%s", text);
    rounded_cents = strtod(text, nullptr);
    return &rounded_cents;
}
