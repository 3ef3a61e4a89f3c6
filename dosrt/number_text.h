// Integers from text as strtol reads them: white space, a sign, a 0x prefix for base 16
// or base 0, the digits of the base. Pure; the host tests it against glibc.
#pragma once

#include <stdint.h>

namespace dosrt {

struct ParsedInteger {
    uint64_t magnitude;
    bool negative;
    bool overflow;  // the magnitude does not fit 64 bits
};

// Returns the end of the number read, or `text` itself when none starts there (base 0 or
// 2-36; any other base reads nothing).
const char* parse_integer(const char* text, int base, ParsedInteger& out);

// strtol: clamped to the range of long on overflow.
long string_to_long(const char* text, char** end, int base);

}  // namespace dosrt
