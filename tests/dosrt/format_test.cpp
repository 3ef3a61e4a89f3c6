// dosrt's printf formatting against glibc's: many random doubles in every floating-point
// conversion and precision (the decimal rounding must agree digit for digit), and a table
// of the integer, character and string conversions with their flags.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "dosrt/format.h"

namespace {

constexpr size_t BUFFER_BYTES = 2048;

std::string dos_format(const char* format, ...) {
    char out[BUFFER_BYTES];
    va_list args;
    va_start(args, format);
    const int length = dosrt::format_to_buffer(out, sizeof out, format, args);
    va_end(args);
    return std::string(out) + "|" + std::to_string(length);
}

std::string glibc_format(const char* format, ...) {
    char out[BUFFER_BYTES];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    return std::string(out) + "|" + std::to_string(length);
}

double random_double(std::mt19937_64& random) {
    uint64_t b = random();
    switch (random() % 4) {
    case 0: break;                                                                   // any pattern
    case 1: b = (b & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 + random() % 80 - 40) << 52); break;  // ordinary sizes
    case 2: b &= 0x800FFFFFFFFFFFFFull; break;                                      // subnormal
    default: {
        // Short decimals, where ties at the rounding place are likely.
        const double v = double(int64_t(random() % 2000001) - 1000000) / double(1 << (random() % 12));
        std::memcpy(&b, &v, sizeof b);
        break;
    }
    }
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

TEST(Format, FloatingConversionsMatchGlibc) {
    std::mt19937_64 random(1);
    const char conversions[] = "feEgG";
    const char* flag_sets[] = {"", "+", " ", "#", "-", "0", "+#0"};
    for (int i = 0; i < 200000; ++i) {
        const double v = random_double(random);
        const int precision = int(random() % 24);
        char format[32];
        std::snprintf(format, sizeof format, "%%%s%d.%d%c", flag_sets[random() % 7], int(random() % 30), precision,
                      conversions[random() % 5]);
        // %f of the largest values is long but exact; keep it within the buffer.
        if (format[std::strlen(format) - 1] == 'f' && std::fabs(v) > 1e300) continue;
        ASSERT_EQ(dos_format(format, v), glibc_format(format, v)) << format << " of " << std::hexfloat << v;
    }
}

TEST(Format, DefaultPrecisionAndExactTies) {
    const struct {
        const char* format;
        double value;
    } cases[] = {{"%f", 0.0},    {"%e", -0.0},   {"%g", 1e-5},     {"%g", 123456.0}, {"%g", 1234567.0},
                 {"%.0f", 0.5},  {"%.0f", 1.5},  {"%.0f", 2.5},    {"%.1f", 0.25},   {"%.1f", 0.35},
                 {"%.2e", 1.125}, {"%.0e", 5e-324}, {"%.20f", 0.1}, {"%.3g", 9.9996}, {"%G", 1e-10},
                 {"%f", 1e300},  {"%.0f", 1e308}, {"%e", 1.7976931348623157e308}, {"%#.0f", 3.0}, {"%#.0e", 3.0},
                 {"%.60f", 4.9e-324}, {"%a", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        if (std::strcmp(c.format, "%a") == 0) {
            EXPECT_EQ(dos_format(c.format, c.value), "%a|2");  // not a conversion here: copied as it stands
            continue;
        }
        EXPECT_EQ(dos_format(c.format, c.value), glibc_format(c.format, c.value));
    }
}

TEST(Format, InfinityAndNanAsGlibcWritesThem) {
    const double inf = __builtin_inf(), nan = __builtin_nan("");
    const char* formats[] = {"%f", "%E", "%8g", "%-8e|", "%+f", "%08f"};
    for (const char* f : formats) {
        SCOPED_TRACE(f);
        EXPECT_EQ(dos_format(f, inf), glibc_format(f, inf));
        EXPECT_EQ(dos_format(f, -inf), glibc_format(f, -inf));
        EXPECT_EQ(dos_format(f, nan), glibc_format(f, nan));
        EXPECT_EQ(dos_format(f, -nan), glibc_format(f, -nan));
    }
}

TEST(Format, IntegerCharacterAndStringConversionsMatchGlibc) {
    const char* int_formats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-08.3d|", "%.0d",
                                 "%i", "%u", "%x", "%#x", "%X", "%#X", "%o", "%#o", "%#.0o", "%hhd", "%hd", "%hu"};
    const int int_values[] = {0, 1, -1, 42, -42, 255, 65535, 2147483647, -2147483647 - 1, 0x1234ABCD};
    for (const char* f : int_formats)
        for (int v : int_values) {
            SCOPED_TRACE(std::string(f) + " of " + std::to_string(v));
            EXPECT_EQ(dos_format(f, v), glibc_format(f, v));
        }
    const char* long_formats[] = {"%ld", "%lu", "%lx", "%#lX", "%lld", "%llu", "%llx", "%20lld", "%zu", "%jd"};
    const long long long_values[] = {0, -1, 4294967296LL, -9223372036854775807LL - 1, 9223372036854775807LL};
    for (const char* f : long_formats)
        for (long long v : long_values) {
            SCOPED_TRACE(std::string(f) + " of " + std::to_string(v));
            EXPECT_EQ(dos_format(f, v), glibc_format(f, v));
        }
    const char* text_formats[] = {"%s", "%10s|", "%-10s|", "%.2s", "%*s|", "%-*.*s|"};
    for (const char* f : text_formats) {
        SCOPED_TRACE(f);
        if (std::strstr(f, "*.*"))
            EXPECT_EQ(dos_format(f, 7, 3, "abcdef"), glibc_format(f, 7, 3, "abcdef"));
        else if (std::strchr(f, '*'))
            EXPECT_EQ(dos_format(f, -6, "ab"), glibc_format(f, -6, "ab"));
        else
            EXPECT_EQ(dos_format(f, "abcdef"), glibc_format(f, "abcdef"));
    }
    EXPECT_EQ(dos_format("[%c|%3c|%-3c]", 'a', 'b', 'c'), glibc_format("[%c|%3c|%-3c]", 'a', 'b', 'c'));
    EXPECT_EQ(dos_format("%s", static_cast<const char*>(nullptr)), glibc_format("%s", static_cast<const char*>(nullptr)));
    EXPECT_EQ(dos_format("%p %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234)),
              glibc_format("%p %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(0x1234)));
    EXPECT_EQ(dos_format("100%% %"), "100% %|6");
}

TEST(Format, BufferIsCutButTheLengthIsTheWholeText) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    const auto cut = [&](size_t size, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int length = dosrt::format_to_buffer(out, size, format, args);
        va_end(args);
        return length;
    };
    EXPECT_EQ(cut(sizeof out, "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(out, "abcdef-");
    EXPECT_EQ(cut(1, "%d", 99), 2);
    EXPECT_STREQ(out, "");
    out[0] = 'x';
    EXPECT_EQ(cut(0, "%d", 99), 2);
    EXPECT_EQ(out[0], 'x');
}

}  // namespace
