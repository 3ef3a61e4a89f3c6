// dosrt's decimal-to-double conversion against glibc's strtod: the shortest and long
// renderings of random doubles, the exact midpoints between neighbours (where only the
// tie rule decides) and numbers a hair either side of them, and the forms strtod reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "dosrt/float_decimal.h"

namespace {

struct Parsed {
    uint64_t bits;
    size_t length;
    bool operator==(const Parsed&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Parsed& p) { return o << std::hex << p.bits << std::dec << " after " << p.length; }

Parsed dos_parse(const std::string& text) {
    uint64_t bits = 0;
    const char* end = dosrt::parse_double(text.c_str(), bits);
    return Parsed{bits, size_t(end - text.c_str())};
}

Parsed glibc_parse(const std::string& text) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return Parsed{bits, size_t(end - text.c_str())};
}

double random_finite(std::mt19937_64& random) {
    for (;;) {
        const uint64_t b = random();
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d)) return d;
    }
}

std::string printed(const char* format, long double v) {
    char text[1200];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

TEST(Strtod, RenderingsOfRandomDoublesMatchGlibc) {
    std::mt19937_64 random(3);
    const char* formats[] = {"%.17Lg", "%.6Le", "%.25Le", "%.40Lf", "%.3Lg"};
    for (int i = 0; i < 100000; ++i) {
        const double d = random_finite(random);
        const std::string text = printed(formats[i % 5], d);
        ASSERT_EQ(dos_parse(text), glibc_parse(text)) << text;
    }
}

TEST(Strtod, MidpointsAndTheirNeighboursRoundAsGlibc) {
    std::mt19937_64 random(4);
    for (int i = 0; i < 20000; ++i) {
        const double d = std::fabs(random_finite(random));
        const double next = std::nextafter(d, __builtin_inf());
        if (!std::isfinite(next)) continue;
        // The midpoint has 54 significant bits: exact in the host's long double.
        const long double mid = (static_cast<long double>(d) + next) / 2;
        const std::string exact = printed("%.800Le", mid);
        const size_t e = exact.find('e');
        std::string digits = exact.substr(0, e);
        while (digits.back() == '0') digits.pop_back();
        const std::string exponent = exact.substr(e);
        for (const std::string& text : {digits + exponent, digits + "1" + exponent, digits.substr(0, digits.size() - 1) + exponent}) {
            ASSERT_EQ(dos_parse(text), glibc_parse(text)) << text;
        }
    }
}

TEST(Strtod, FormsAndEndsMatchGlibc) {
    const char* texts[] = {"0", "-0", "+1", "  \t 12.5xyz", ".5", "5.", ".", "-.e5", "1e", "1e+", "1e-5", "1E5", "1e400",
                           "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
                           "1.7976931348623158e308", "1.7976931348623159e308", "inf", "-INFINITY", "infin", "nan",
                           "NaN(123)", "nan(", "abc", "", "000000000000000000000000001.5", "0.000001e6",
                           "123456789012345678901234567890e-30", "9007199254740993", "1e23", "8.5e-323"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const Parsed got = dos_parse(t), want = glibc_parse(t);
        EXPECT_EQ(got.length, want.length);
        // A NaN's payload is left to the implementation.
        if (std::isnan(std::strtod(t, nullptr)))
            EXPECT_GT(got.bits & 0x7FFFFFFFFFFFFFFFull, 0x7FF0000000000000ull);
        else
            EXPECT_EQ(got.bits, want.bits);
    }
    // More digits than it keeps: the ones past them decide a tie only.
    std::string long_text = "1." + std::string(2000, '0') + "1";
    EXPECT_EQ(dos_parse(long_text), glibc_parse(long_text));
    const std::string half = "9007199254740993" + std::string(900, '0') + "1e-900";
    EXPECT_EQ(dos_parse(half), glibc_parse(half));
}

}  // namespace
