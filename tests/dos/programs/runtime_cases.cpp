// Cases of the C runtime's arithmetic and conversions. The operands are read through
// volatile objects, so that the compiler cannot fold a case at build time.
#include "tests/dos/programs/runtime_cases.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

constexpr int LINE_BYTES = 200;

struct DoublePair {
    double a, b;
};

// Normal, subnormal, huge, signed zero, and values whose results round at a tie.
volatile DoublePair DOUBLE_PAIRS[] = {
    {0.1, 0.2},           {1.0, 3.0},        {-2.5, 0.5},          {1e308, 10.0},
    {4.9e-324, 0.5},      {2.2250738585072014e-308, 3.0}, {-0.0, 0.0}, {123456789.125, -1e-9},
    {9007199254740993.0, 1.0}, {1.0000000000000002, 0.9999999999999999}, {6.02214076e23, 1.602176634e-19},
    {-7.0, -0.0},
};

struct IntegerPair {
    int64_t a, b;
};

volatile IntegerPair INTEGER_PAIRS[] = {
    {123456789012345678, 1000000007}, {-123456789012345678, 97}, {INT64_MAX, -3},
    {INT64_MIN + 1, 65536},           {4294967296, 4294967295},  {-7, 2},
    {0x7FFFFFFFFFFFFFFF, 0x100000001},
};

// printf's conversions, each with a double and an integer to show.
struct FormatCase {
    const char* format;
    double value;
};

volatile FormatCase DOUBLE_FORMATS[] = {
    {"%f", 3.14159265358979},  {"%.0f", 0.5},       {"%.0f", 2.5},      {"%.1f", 0.25},
    {"%e", 1e-300},            {"%.3e", 9.9995},    {"%g", 100000.0},   {"%g", 1e-5},
    {"%G", 1.5e300},           {"%10.4f", -1.0 / 3}, {"%-12.3e|", 42.0}, {"%+.2f", 1e21},
    {"%#g", 1.0},              {"%.17g", 0.3},      {"%012.3f", -5.5},  {"%g", 0.0001234567},
};

struct TextCase {
    const char* text;
};

const TextCase NUMBER_TEXTS[] = {
    {"0.1"}, {"1e23"}, {"2.2250738585072011e-308"}, {"4.9406564584124654e-324"}, {"1.7976931348623157e308"},
    {"-12.5e-1x"}, {"  +.5"}, {"123456789012345678901234567890"}, {"1e400"}, {"1e-400"}, {"-inf"}, {"Infinity"},
    {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e-230"},
};

char buffer[LINE_BYTES];

}  // namespace

void run_runtime_cases(void (*line)(const char* text)) {
    for (const volatile DoublePair& p : DOUBLE_PAIRS) {
        const double a = p.a, b = p.b;
        snprintf(buffer, sizeof buffer, "double %.17g %.17g: + %.17g - %.17g * %.17g / %.17g < %d == %d", a, b, a + b,
                 a - b, a * b, a / b, a < b, a == b);
        line(buffer);
        // Out of range, both builds give the processor's "integer indefinite", the most
        // negative value.
        snprintf(buffer, sizeof buffer, "convert %.17g: %lld %ld %.17g %.17g", a, (long long)a, long(int32_t(a)),
                 double((long long)(a * 1e6)), double(unsigned(b < 0 ? -b : b)));
        line(buffer);
    }
    for (const volatile IntegerPair& p : INTEGER_PAIRS) {
        const int64_t a = p.a, b = p.b;
        const uint64_t ua = uint64_t(a), ub = uint64_t(b);
        snprintf(buffer, sizeof buffer, "int64 %lld %lld: / %lld %% %lld u/ %llu u%% %llu", (long long)a,
                 (long long)b, (long long)(a / b), (long long)(a % b), (unsigned long long)(ua / ub),
                 (unsigned long long)(ua % ub));
        line(buffer);
    }
    for (const volatile FormatCase& c : DOUBLE_FORMATS) {
        const char* format = c.format;
        char out[LINE_BYTES / 2];
        snprintf(out, sizeof out, format, c.value);
        snprintf(buffer, sizeof buffer, "format \"%s\": \"%s\"", format, out);
        line(buffer);
    }
    snprintf(buffer, sizeof buffer, "integers: [%5d] [%-5d] [%05u] [%x] [%X] [%#o] [%lx] [%ld] [%c] [%.3s] [%8s]", 42,
             -42, 7u, 48879u, 48879u, 8u, 0xDEADBEEFul, -2147483647l - 1, 'Q', "abcdef", "dos");
    line(buffer);
    for (const TextCase& t : NUMBER_TEXTS) {
        char* end = nullptr;
        const double d = strtod(t.text, &end);
        double scanned = 0;
        const int fields = sscanf(t.text, "%lf", &scanned);
        snprintf(buffer, sizeof buffer, "text \"%s\": strtod %.17g rest \"%s\" sscanf %d %.17g", t.text, d, end, fields,
                 scanned);
        line(buffer);
    }
    // Within 32 bits, where long is the same on both.
    snprintf(buffer, sizeof buffer, "strtol: %ld %ld %ld", strtol("0x1F", nullptr, 0), strtol(" -077", nullptr, 0),
             strtol("zz", nullptr, 36));
    line(buffer);
    int day = 0, month = 0;
    char word[8] = {};
    const int fields = sscanf("25/12 noel!", "%d/%d %7[a-z]", &day, &month, word);
    snprintf(buffer, sizeof buffer, "scan: %d %d %d %s", fields, day, month, word);
    line(buffer);
}
