// Integers from text.
#include "dosrt/number_text.h"

namespace dosrt {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

constexpr uint64_t LONG_MAGNITUDE_MAX = uint64_t(__LONG_MAX__);

}  // namespace

const char* parse_integer(const char* text, int base, ParsedInteger& out) {
    out = ParsedInteger{0, false, false};
    if (base < 0 || base == 1 || base > 36) return text;
    const char* s = text;
    while (is_space(*s)) ++s;
    if (*s == '+' || *s == '-') out.negative = *s++ == '-';
    // "0x" with no hexadecimal digit after it is the number 0 and an "x" left unread.
    if ((base == 0 || base == 16) && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16) {
        s += 2;
        base = 16;
    } else if (base == 0) {
        base = s[0] == '0' ? 8 : 10;
    }
    const char* digits = s;
    for (; digit_value(*s) < base; ++s) {
        const uint64_t d = uint64_t(digit_value(*s));
        const uint64_t limit = (~uint64_t(0) - d) / uint64_t(base);
        if (out.magnitude > limit) out.overflow = true;
        out.magnitude = out.magnitude * uint64_t(base) + d;
    }
    if (s == digits) {
        out = ParsedInteger{0, false, false};
        return text;
    }
    return s;
}

long string_to_long(const char* text, char** end, int base) {
    ParsedInteger n;
    const char* after = parse_integer(text, base, n);
    if (end != nullptr) *end = const_cast<char*>(after);
    const uint64_t limit = n.negative ? LONG_MAGNITUDE_MAX + 1 : LONG_MAGNITUDE_MAX;
    if (n.overflow || n.magnitude > limit) return n.negative ? -__LONG_MAX__ - 1 : __LONG_MAX__;
    return n.negative ? long(0 - n.magnitude) : long(n.magnitude);
}

}  // namespace dosrt
