// printf's formatting. Floating-point conversions read the exact decimal value of the
// double and round it once, to nearest with ties to even, as glibc does.
#include "dosrt/format.h"

#include <stdint.h>

#include "dosrt/float_decimal.h"
#include "dosrt/soft_double.h"

namespace dosrt {

namespace {

constexpr int PRECISION_NONE = -1;
constexpr int PRECISION_FLOAT_DEFAULT = 6;
constexpr int G_STYLE_LOWEST_POWER = -4;  // %g uses %e style below 10^-4

enum class Size : uint8_t { Char, Short, Int, Long, LongLong, Pointer };

struct Conversion {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = PRECISION_NONE;
    Size size = Size::Int;
    char conversion = 0;
};

// va_list travels by reference in the record: on some hosts it is an array.
struct Args {
    va_list list;
};

// Into a sink, character by character; or, for snprintf, straight into a buffer (no call
// a character: a window's text is formatted once for every byte an image loads).
class Output {
public:
    explicit Output(FormatSink& sink) : sink_(&sink) {}
    Output(char* buffer, size_t room) : at_(buffer), room_(room) {}
    void put(char c) {
        if (sink_ != nullptr) {
            sink_->put(*sink_, c);
        } else if (room_ != 0) {
            *at_++ = c;
            --room_;
        }
        ++count_;
    }
    void put_text(const char* s, int length) {
        if (sink_ != nullptr) {
            for (int i = 0; i < length; ++i) put(s[i]);
            return;
        }
        const size_t kept = size_t(length) < room_ ? size_t(length) : room_;
        for (size_t i = 0; i < kept; ++i) at_[i] = s[i];
        at_ += kept;
        room_ -= kept;
        count_ += length;
    }
    void repeat(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
    int count() const { return count_; }
    char* end() const { return at_; }

private:
    FormatSink* sink_ = nullptr;
    char* at_ = nullptr;
    size_t room_ = 0;  // characters that still fit in the buffer
    int count_ = 0;
};

int text_length(const char* s, int limit) {
    int n = 0;
    while ((limit < 0 || n < limit) && s[n] != '\0') ++n;
    return n;
}

// Width padding around a body of `length` characters that `body` writes; zeros go after
// the prefix.
template <typename Body>
void padded(Output& out, const Conversion& conversion, const char* prefix, int length, bool zero_pad, Body body) {
    const int prefix_length = text_length(prefix, -1);
    const int fill = conversion.width > prefix_length + length ? conversion.width - prefix_length - length : 0;
    if (!conversion.left && !zero_pad) out.repeat(' ', fill);
    out.put_text(prefix, prefix_length);
    if (!conversion.left && zero_pad) out.repeat('0', fill);
    body();
    if (conversion.left) out.repeat(' ', fill);
}

uint64_t unsigned_argument(Args& args, Size size) {
    switch (size) {
    case Size::Char: return uint8_t(va_arg(args.list, unsigned));
    case Size::Short: return uint16_t(va_arg(args.list, unsigned));
    case Size::Int: return va_arg(args.list, unsigned);
    case Size::Long: return va_arg(args.list, unsigned long);
    case Size::LongLong: return va_arg(args.list, unsigned long long);
    case Size::Pointer: return uintptr_t(va_arg(args.list, void*));
    }
    return 0;
}

int64_t signed_argument(Args& args, Size size) {
    switch (size) {
    case Size::Char: return int8_t(va_arg(args.list, int));
    case Size::Short: return int16_t(va_arg(args.list, int));
    case Size::Int: return va_arg(args.list, int);
    case Size::Long: return va_arg(args.list, long);
    case Size::LongLong: return va_arg(args.list, long long);
    case Size::Pointer: return intptr_t(va_arg(args.list, void*));
    }
    return 0;
}

void format_integer(Output& out, const Conversion& conversion, uint64_t magnitude, bool negative) {
    const char c = conversion.conversion;
    const bool is_signed = c == 'd' || c == 'i';
    const unsigned base = (c == 'o') ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    const char* digit_chars = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    char digits[24];
    int length = 0;
    for (uint64_t v = magnitude; v != 0; v /= base) digits[length++] = digit_chars[v % base];
    int precision = conversion.precision == PRECISION_NONE ? 1 : conversion.precision;
    // The alternate octal form starts with a 0, by a raised precision where needed.
    if (c == 'o' && conversion.alternate && precision <= length) precision = length + 1;
    const int zeros = precision > length ? precision - length : 0;

    char prefix[3] = {};
    if (is_signed && negative)
        prefix[0] = '-';
    else if (is_signed && conversion.plus)
        prefix[0] = '+';
    else if (is_signed && conversion.space)
        prefix[0] = ' ';
    else if (((c == 'x' || c == 'X') && conversion.alternate && magnitude != 0) || c == 'p') {
        prefix[0] = '0';
        prefix[1] = c == 'X' ? 'X' : 'x';
    }
    const bool zero_pad = conversion.zero && !conversion.left && conversion.precision == PRECISION_NONE;
    padded(out, conversion, prefix, zeros + length, zero_pad, [&] {
        out.repeat('0', zeros);
        for (int i = length - 1; i >= 0; --i) out.put(digits[i]);
    });
}

void format_exponent_digits(char* text, int exponent, bool upper) {
    text[0] = upper ? 'E' : 'e';
    text[1] = exponent < 0 ? '-' : '+';
    const unsigned magnitude = unsigned(exponent < 0 ? -exponent : exponent);
    char digits[12];
    int n = 0;
    for (unsigned v = magnitude; v != 0 || n < 2; v /= 10) digits[n++] = char('0' + v % 10);
    int at = 2;
    while (n > 0) text[at++] = digits[--n];
    text[at] = '\0';
}

void format_double(Output& out, const Conversion& conversion, uint64_t bits) {
    const char c = conversion.conversion;
    const bool upper = c == 'F' || c == 'E' || c == 'G';
    const bool negative = (bits & DOUBLE_SIGN) != 0;
    const char prefix[2] = {negative ? '-' : conversion.plus ? '+' : conversion.space ? ' ' : '\0', '\0'};

    if ((bits & DOUBLE_INFINITY) == DOUBLE_INFINITY) {
        const char* word = double_is_nan(bits) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        padded(out, conversion, prefix, 3, false, [&] { out.put_text(word, 3); });
        return;
    }

    ExactDecimal value(bits & ~DOUBLE_SIGN);
    int precision = conversion.precision == PRECISION_NONE ? PRECISION_FLOAT_DEFAULT : conversion.precision;
    bool exponent_style = c == 'e' || c == 'E';
    if (c == 'g' || c == 'G') {
        if (precision == 0) precision = 1;
        value.round_at(value.lead_power() - (precision - 1));
        const int x = value.lead_power();
        exponent_style = !(x < precision && x >= G_STYLE_LOWEST_POWER);
        precision = exponent_style ? precision - 1 : precision - 1 - x;
        if (!conversion.alternate) {
            // Trailing zeros of the fraction go.
            const int last = value.is_zero() ? 0 : value.last_power();
            const int kept = exponent_style ? x - last : -last;
            if (kept < precision) precision = kept > 0 ? kept : 0;
        }
    } else if (exponent_style) {
        value.round_at(value.lead_power() - precision);
    } else {
        value.round_at(-precision);
    }

    const int lead = value.lead_power();
    const bool point = precision > 0 || conversion.alternate;
    char exponent_text[16] = {};
    int length = 0;
    int high = 0, low = 0;  // the powers of ten written
    if (exponent_style) {
        format_exponent_digits(exponent_text, lead, upper);
        high = lead;
        low = lead - precision;
        length = 1 + (point ? 1 : 0) + precision + text_length(exponent_text, -1);
    } else {
        high = lead > 0 ? lead : 0;
        low = -precision;
        length = high + 1 + (point ? 1 : 0) + precision;
    }
    const int point_after = exponent_style ? high : 0;
    padded(out, conversion, prefix, length, conversion.zero && !conversion.left, [&] {
        for (int p = high; p >= low; --p) {
            out.put(char('0' + value.digit(p)));
            if (p == point_after && point) out.put('.');
        }
        out.put_text(exponent_text, text_length(exponent_text, -1));
    });
}

const char* read_number(const char* f, int& value) {
    value = 0;
    while (*f >= '0' && *f <= '9') value = value * 10 + (*f++ - '0');
    return f;
}

const char* read_spec(const char* f, Args& args, Conversion& conversion) {
    for (;; ++f) {
        if (*f == '-') conversion.left = true;
        else if (*f == '+') conversion.plus = true;
        else if (*f == ' ') conversion.space = true;
        else if (*f == '#') conversion.alternate = true;
        else if (*f == '0') conversion.zero = true;
        else break;
    }
    if (*f == '*') {
        conversion.width = va_arg(args.list, int);
        if (conversion.width < 0) {
            conversion.left = true;
            conversion.width = -conversion.width;
        }
        ++f;
    } else {
        f = read_number(f, conversion.width);
    }
    if (*f == '.') {
        ++f;
        if (*f == '*') {
            conversion.precision = va_arg(args.list, int);
            if (conversion.precision < 0) conversion.precision = PRECISION_NONE;
            ++f;
        } else {
            f = read_number(f, conversion.precision);
        }
    }
    switch (*f) {
    case 'h':
        conversion.size = f[1] == 'h' ? Size::Char : Size::Short;
        f += f[1] == 'h' ? 2 : 1;
        break;
    case 'l':
        conversion.size = f[1] == 'l' ? Size::LongLong : Size::Long;
        f += f[1] == 'l' ? 2 : 1;
        break;
    case 'j': conversion.size = Size::LongLong; ++f; break;
    case 'z': case 't': conversion.size = sizeof(size_t) == sizeof(long) ? Size::Long : Size::Int; ++f; break;
    default: break;
    }
    conversion.conversion = *f;
    return f;
}

int format_to(Output& out, const char* f, va_list list) {
    Args args;
    va_copy(args.list, list);
    while (*f != '\0') {
        if (*f != '%') {
            const char* text = f;
            while (*f != '\0' && *f != '%') ++f;
            out.put_text(text, int(f - text));
            continue;
        }
        // The bare %c and %s, a window's most frequent, without reading flags, width and precision.
        if (f[1] == 'c') {
            out.put(char(va_arg(args.list, int)));
            f += 2;
            continue;
        }
        if (f[1] == 's') {
            const char* s = va_arg(args.list, const char*);
            if (s == nullptr) s = "(null)";
            out.put_text(s, text_length(s, -1));
            f += 2;
            continue;
        }
        const char* start = f;
        Conversion conversion;
        f = read_spec(f + 1, args, conversion);
        switch (conversion.conversion) {
        case 'd': case 'i': {
            const int64_t v = signed_argument(args, conversion.size);
            format_integer(out, conversion, v < 0 ? 0 - uint64_t(v) : uint64_t(v), v < 0);
            break;
        }
        case 'u': case 'o': case 'x': case 'X':
            format_integer(out, conversion, unsigned_argument(args, conversion.size), false);
            break;
        case 'p': {
            const uint64_t v = unsigned_argument(args, Size::Pointer);
            if (v == 0) {
                padded(out, conversion, "", 5, false, [&] { out.put_text("(nil)", 5); });
            } else {
                conversion.precision = PRECISION_NONE;
                format_integer(out, conversion, v, false);
            }
            break;
        }
        case 'c': {
            const char ch = char(va_arg(args.list, int));
            padded(out, conversion, "", 1, false, [&] { out.put(ch); });
            break;
        }
        case 's': {
            const char* s = va_arg(args.list, const char*);
            if (s == nullptr) s = (conversion.precision == PRECISION_NONE || conversion.precision >= 6) ? "(null)" : "";
            const int length = text_length(s, conversion.precision);
            padded(out, conversion, "", length, false, [&] { out.put_text(s, length); });
            break;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
            const double v = va_arg(args.list, double);
            uint64_t bits = 0;
            __builtin_memcpy(&bits, &v, sizeof bits);
            format_double(out, conversion, bits);
            break;
        }
        case '%':
            out.put('%');
            break;
        default:
            // Not a conversion: the text as it stands, the character after it included.
            if (*f == '\0') {
                out.put_text(start, int(f - start));
                va_end(args.list);
                return out.count();
            }
            out.put_text(start, int(f - start) + 1);
            break;
        }
        ++f;
    }
    va_end(args.list);
    return out.count();
}

}  // namespace

int format(FormatSink& sink, const char* f, va_list args) {
    Output out(sink);
    return format_to(out, f, args);
}

int format_to_buffer(char* s, size_t size, const char* f, va_list args) {
    Output out(s, size == 0 ? 0 : size - 1);
    const int length = format_to(out, f, args);
    if (size != 0) *out.end() = '\0';
    return length;
}

}  // namespace dosrt
