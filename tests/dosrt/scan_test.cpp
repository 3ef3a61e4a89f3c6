// dosrt's scanf reading and strtol against glibc's, case by case from a table.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dosrt/number_text.h"
#include "dosrt/scan.h"

namespace {

int dos_sscanf(const char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int stored = dosrt::scan_text(text, format, args);
    va_end(args);
    return stored;
}

// What a scan of up to three values stored, as text, with its result.
struct Scanned {
    int result;
    std::string values;
};

template <typename Scan>
Scanned scan_three(Scan scan, const char* text, const char* format, char kind) {
    long a = -7, b = -7, c = -7;
    double x = -7, y = -7;
    char s1[32] = "?", s2[32] = "?";
    int n = -7;
    char out[160];
    int result = 0;
    switch (kind) {
    case 'i': result = scan(text, format, &a, &b, &c); std::snprintf(out, sizeof out, "%ld %ld %ld", a, b, c); break;
    case 'f': result = scan(text, format, &x, &y); std::snprintf(out, sizeof out, "%.17g %.17g", x, y); break;
    case 's': result = scan(text, format, s1, s2, &n); std::snprintf(out, sizeof out, "[%s] [%s] %d", s1, s2, n); break;
    }
    return Scanned{result, out};
}

struct ScanCase {
    const char* text;
    const char* format;
    char kind;  // i: three longs, f: two doubles, s: two strings and an int
};

const ScanCase SCAN_CASES[] = {
    {"12 34 56", "%ld %ld %ld", 'i'},      {"  -12,+34", "%ld,%ld", 'i'},   {"0x1f 017 9", "%li %li %li", 'i'},
    {"ff 777", "%lx %lo", 'i'},             {"12345", "%2ld%3ld", 'i'},      {"7 x", "%ld %ld", 'i'},
    {"", "%ld", 'i'},                       {"   ", "%ld", 'i'},            {"abc", "%ld", 'i'},
    {"5", "x%ld", 'i'},                     {"1 2", "%*ld %ld", 'i'},       {"42%", "%ld%%", 'i'},
    {"3.25 -1e-3", "%lf %lf", 'f'},         {"1e5x", "%lf", 'f'},           {".5 inf", "%lf %lf", 'f'},
    {"12.75", "%3lf%lf", 'f'},              {"-", "%lf", 'f'},
    {"hello world", "%s %s%n", 's'},       {"key=value;", "%[a-z]=%[^;]%n", 's'}, {"]x", "%[]x]%n", 's'},
    {"abcdef", "%3s%2s%n", 's'},           {"  tab\tend", "%s%s", 's'},     {"a", "%s %s", 's'},
};

TEST(Scan, ConversionsMatchGlibc) {
    for (const ScanCase& c : SCAN_CASES) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.format);
        const Scanned got = scan_three(dos_sscanf, c.text, c.format, c.kind);
        const Scanned want = scan_three([](const char* t, const char* f, auto... p) { return std::sscanf(t, f, p...); },
                                        c.text, c.format, c.kind);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.values, want.values);
    }
}

TEST(Scan, CharactersSizesAndFloats) {
    char chars[4] = "???";
    short h = 0;
    signed char hh = 0;
    long long ll = 0;
    float f = 0;
    EXPECT_EQ(dos_sscanf(" a -3 -4 9876543210 2.5", "%2c %hd %hhd %lld %f", chars, &h, &hh, &ll, &f), 5);
    EXPECT_EQ(std::string(chars, 2), " a");  // %c takes white space as it comes
    EXPECT_EQ(h, -3);
    EXPECT_EQ(hh, -4);
    EXPECT_EQ(ll, 9876543210LL);
    EXPECT_EQ(f, 2.5f);
}

TEST(Strtol, MatchesGlibc) {
    const struct {
        const char* text;
        int base;
    } cases[] = {{"123", 10}, {"  -42abc", 10}, {"+0", 0}, {"0x1A", 0}, {"0x", 16}, {"0X7f", 16}, {"077", 0},
                 {"08", 0},   {"z", 36},        {"Zz", 36}, {"101", 2}, {"2", 2}, {"", 10}, {"-", 10}, {"x1", 16},
                 {"9223372036854775807", 10}, {"9223372036854775808", 10}, {"-9223372036854775808", 10},
                 {"-9223372036854775809", 10}, {"99999999999999999999999", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        char* got_end = nullptr;
        char* want_end = nullptr;
        const long got = dosrt::string_to_long(c.text, &got_end, c.base);
        const long want = std::strtol(c.text, &want_end, c.base);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got_end - c.text, want_end - c.text);
    }
    // A base outside 2-36 reads nothing.
    for (int base : {1, 37, -2}) {
        char* end = nullptr;
        const char* text = "12";
        EXPECT_EQ(dosrt::string_to_long(text, &end, base), 0) << base;
        EXPECT_EQ(end, text) << base;
    }
}

}  // namespace
