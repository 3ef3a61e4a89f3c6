// scanf's reading. A number's characters are gathered as far as they can belong to one,
// then converted by the same code as strtol and strtod.
#include "dosrt/scan.h"

#include <stdint.h>

#include "dosrt/float_decimal.h"
#include "dosrt/number_text.h"

namespace dosrt {

namespace {

constexpr int END = -1;
constexpr int NUMBER_TEXT_MAX = 128;  // longer numbers are cut (as by a width)
constexpr int WIDTH_NONE = 0;

enum class Size : uint8_t { Char, Short, Int, Long, LongLong };

struct Args {
    va_list list;
};

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

class Input {
public:
    explicit Input(ScanSource& source) : source_(source) {}
    int next() {
        if (!has_next_) {
            next_ = source_.get(source_);
            has_next_ = true;
        }
        return next_;
    }
    void take() {
        next();
        has_next_ = false;
        if (next_ != END) ++consumed_;
    }
    void skip_space() {
        while (is_space(next())) take();
    }
    // Gives the looked-at character back to the source once the scan is over.
    void finish() {
        if (has_next_ && next_ != END) source_.unget(source_, next_);
        has_next_ = false;
    }
    int consumed() const { return consumed_; }

private:
    ScanSource& source_;
    int next_ = END;
    bool has_next_ = false;
    int consumed_ = 0;
};

// Gathers up to `width` characters for which `accept` says yes, given what came before.
class Gathered {
public:
    explicit Gathered(int width) : limit_(width == WIDTH_NONE || width > NUMBER_TEXT_MAX ? NUMBER_TEXT_MAX : width) {}
    bool room() const { return length_ < limit_; }
    void add(Input& in) {
        text_[length_++] = char(in.next());
        text_[length_] = '\0';
        in.take();
    }
    bool add_if(Input& in, bool (*accept)(int)) {
        if (!room() || !accept(in.next())) return false;
        add(in);
        return true;
    }
    int length() const { return length_; }
    const char* text() const { return text_; }

private:
    char text_[NUMBER_TEXT_MAX + 1] = {};
    int length_ = 0;
    int limit_;
};

bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_point(int c) { return c == '.'; }
bool is_exponent(int c) { return c == 'e' || c == 'E'; }
bool is_letter(int c) { return (lower(c) >= 'a' && lower(c) <= 'z'); }
bool is_x(int c) { return c == 'x' || c == 'X'; }

void gather_integer(Input& in, Gathered& g, int base) {
    g.add_if(in, is_sign);
    const bool may_have_prefix = base == 0 || base == 16;
    if (g.room() && in.next() == '0') {
        g.add(in);
        if (may_have_prefix) {
            if (g.add_if(in, is_x)) base = 16;
            else if (base == 0) base = 8;
        }
    }
    if (base == 0) base = 10;
    while (g.room()) {
        const int c = lower(in.next());
        const int d = is_digit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : 99;
        if (d >= base) break;
        g.add(in);
    }
}

void gather_float(Input& in, Gathered& g) {
    g.add_if(in, is_sign);
    if (g.room() && (lower(in.next()) == 'i' || lower(in.next()) == 'n')) {
        while (g.add_if(in, is_letter)) {
        }
        return;
    }
    while (g.add_if(in, is_digit)) {
    }
    if (g.add_if(in, is_point))
        while (g.add_if(in, is_digit)) {
        }
    if (g.add_if(in, is_exponent)) {
        g.add_if(in, is_sign);
        while (g.add_if(in, is_digit)) {
        }
    }
}

void store_integer(Args& args, Size size, uint64_t value) {
    switch (size) {
    case Size::Char: *va_arg(args.list, signed char*) = (signed char)value; break;
    case Size::Short: *va_arg(args.list, short*) = short(value); break;
    case Size::Int: *va_arg(args.list, int*) = int(value); break;
    case Size::Long: *va_arg(args.list, long*) = long(value); break;
    case Size::LongLong: *va_arg(args.list, long long*) = (long long)value; break;
    }
}

// The set of a %[ conversion, from just after the bracket; returns where it ends.
const char* read_set(const char* f, bool (&members)[256]) {
    bool invert = false;
    if (*f == '^') {
        invert = true;
        ++f;
    }
    for (bool& m : members) m = false;
    // A ] first is a member, not the end.
    if (*f == ']') members[uint8_t(*f++)] = true;
    for (; *f != '\0' && *f != ']'; ++f) {
        if (f[1] == '-' && f[2] != ']' && f[2] != '\0') {
            for (int c = uint8_t(f[0]); c <= uint8_t(f[2]); ++c) members[c] = true;
            f += 2;
        } else {
            members[uint8_t(*f)] = true;
        }
    }
    if (invert)
        for (bool& m : members) m = !m;
    return f;
}

}  // namespace

int scan(ScanSource& source, const char* f, va_list list) {
    Input in(source);
    Args args;
    va_copy(args.list, list);
    int stored = 0;
    bool converted_any = false;  // a conversion (or literal) matched input
    bool input_failure = false;

    while (*f != '\0') {
        if (is_space(uint8_t(*f))) {
            in.skip_space();
            ++f;
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                ++f;
                in.skip_space();
            }
            if (in.next() == END) {
                input_failure = true;
                break;
            }
            if (in.next() != uint8_t(*f)) break;
            in.take();
            ++f;
            continue;
        }
        ++f;
        const bool suppress = *f == '*';
        if (suppress) ++f;
        int width = WIDTH_NONE;
        while (is_digit(*f)) width = width * 10 + (*f++ - '0');
        Size size = Size::Int;
        bool wide_float = false;
        switch (*f) {
        case 'h':
            size = f[1] == 'h' ? Size::Char : Size::Short;
            f += f[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            size = f[1] == 'l' ? Size::LongLong : Size::Long;
            wide_float = true;
            f += f[1] == 'l' ? 2 : 1;
            break;
        case 'L': wide_float = true; ++f; break;
        case 'j': size = Size::LongLong; ++f; break;
        case 'z': case 't': size = sizeof(long) == sizeof(void*) ? Size::Long : Size::Int; ++f; break;
        default: break;
        }
        const char conversion = *f++;
        if (conversion == '\0') break;

        if (conversion == 'n') {
            if (!suppress) store_integer(args, size, uint64_t(in.consumed()));
            continue;
        }
        if (conversion != 'c' && conversion != '[') in.skip_space();
        if (in.next() == END) {
            input_failure = true;
            break;
        }

        bool matched = false;
        switch (conversion) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
            const int base = conversion == 'd' || conversion == 'u' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
            Gathered g(width);
            gather_integer(in, g, base);
            ParsedInteger n;
            const char* end = parse_integer(g.text(), base, n);
            matched = g.length() > 0 && end == g.text() + g.length();
            if (matched && !suppress) store_integer(args, size, n.negative ? 0 - n.magnitude : n.magnitude);
            break;
        }
        case 'f': case 'e': case 'g': case 'E': case 'G': case 'a': {
            Gathered g(width);
            gather_float(in, g);
            uint64_t bits = 0;
            const char* end = parse_double(g.text(), bits);
            matched = g.length() > 0 && end == g.text() + g.length();
            if (matched && !suppress) {
                double value;
                __builtin_memcpy(&value, &bits, sizeof value);
                if (wide_float)
                    *va_arg(args.list, double*) = value;
                else
                    *va_arg(args.list, float*) = float(value);
            }
            break;
        }
        case 'c': {
            const int count = width == WIDTH_NONE ? 1 : width;
            char* out = suppress ? nullptr : va_arg(args.list, char*);
            int n = 0;
            for (; n < count && in.next() != END; ++n) {
                if (out) out[n] = char(in.next());
                in.take();
            }
            matched = n == count;
            break;
        }
        case 's': case '[': {
            bool members[256];
            if (conversion == '[') {
                f = read_set(f, members);
                if (*f == ']') ++f;
            } else {
                for (int c = 0; c < 256; ++c) members[c] = !is_space(c);
            }
            char* out = suppress ? nullptr : va_arg(args.list, char*);
            int n = 0;
            while ((width == WIDTH_NONE || n < width) && in.next() != END && members[uint8_t(in.next())]) {
                if (out) out[n] = char(in.next());
                in.take();
                ++n;
            }
            if (out && n > 0) out[n] = '\0';
            matched = n > 0;
            break;
        }
        default:
            break;
        }
        if (!matched) break;
        converted_any = true;
        if (!suppress) ++stored;
    }
    in.finish();
    va_end(args.list);
    return (input_failure && !converted_any && stored == 0) ? -1 : stored;
}

namespace {

struct TextSource {
    ScanSource source;
    const char* at;
};

int text_get(ScanSource& source) {
    TextSource& t = reinterpret_cast<TextSource&>(source);
    if (*t.at == '\0') return END;
    return uint8_t(*t.at++);
}

void text_unget(ScanSource& source, int) { --reinterpret_cast<TextSource&>(source).at; }

}  // namespace

int scan_text(const char* text, const char* format, va_list args) {
    TextSource t{{text_get, text_unget}, text};
    return scan(t.source, format, args);
}

}  // namespace dosrt
