// dosrt's soft doubles against the host's hardware on many random operands of every kind:
// the bit patterns must agree (a NaN only has to be a NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "dosrt/soft_double.h"

namespace {

uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double value(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// Operands from several families, so that carries, cancellation, subnormal results,
// overflow and the special values all come up often.
class Operands {
public:
    explicit Operands(uint32_t seed) : random_(seed) {}

    uint64_t next() {
        switch (random_() % 6) {
        case 0: return random_bits();                                                   // anything, NaNs included
        case 1: return with_exponent(1023 + int(random_() % 64) - 32);                  // near 1
        case 2: return with_exponent(int(random_() % 60));                              // subnormal and tiny
        case 3: return with_exponent(2046 - int(random_() % 60));                       // huge
        case 4: return SPECIALS[random_() % (sizeof SPECIALS / sizeof SPECIALS[0])];
        default: return near_previous();                                                // cancellation
        }
    }

private:
    static constexpr uint64_t SPECIALS[] = {0, dosrt::DOUBLE_SIGN, dosrt::DOUBLE_INFINITY,
                                            dosrt::DOUBLE_INFINITY | dosrt::DOUBLE_SIGN, 0x7FF8000000000000ull,
                                            1, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull,
                                            0x3FF0000000000000ull};

    uint64_t random_bits() { return (uint64_t(random_()) << 32) | random_(); }
    uint64_t with_exponent(int field) {
        const uint64_t fraction = random_bits() & 0x000FFFFFFFFFFFFFull;
        const uint64_t sign = (random_() & 1) ? dosrt::DOUBLE_SIGN : 0;
        last_ = sign | (uint64_t(field) << 52) | fraction;
        return last_;
    }
    uint64_t near_previous() {
        last_ = (last_ ^ (random_bits() & 0xFF)) ^ ((random_() & 1) ? dosrt::DOUBLE_SIGN : 0);
        return last_;
    }

    std::mt19937 random_;
    uint64_t last_ = 0x3FF0000000000000ull;
};

void expect_same(uint64_t got, double want, const char* op, uint64_t a, uint64_t b) {
    if (std::isnan(want)) {
        EXPECT_TRUE(dosrt::double_is_nan(got)) << op << " " << std::hex << a << " " << b;
    } else {
        EXPECT_EQ(got, bits(want)) << op << " of " << std::hex << a << " and " << b << " (" << value(a) << ", "
                                   << value(b) << ")";
    }
}

constexpr int RANDOM_CASES = 400000;

TEST(SoftDouble, ArithmeticRoundsAsTheHostDoes) {
    Operands operands(2024);
    for (int i = 0; i < RANDOM_CASES; ++i) {
        const uint64_t a = operands.next(), b = operands.next();
        const double x = value(a), y = value(b);
        expect_same(dosrt::double_add(a, b), x + y, "+", a, b);
        expect_same(dosrt::double_sub(a, b), x - y, "-", a, b);
        expect_same(dosrt::double_mul(a, b), x * y, "*", a, b);
        expect_same(dosrt::double_div(a, b), x / y, "/", a, b);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(SoftDouble, ComparisonsOrderAsTheHostDoes) {
    Operands operands(7);
    for (int i = 0; i < RANDOM_CASES; ++i) {
        const uint64_t a = operands.next(), b = (i % 3 == 0) ? a ^ (i % 2 ? dosrt::DOUBLE_SIGN : 0) : operands.next();
        const double x = value(a), y = value(b);
        const dosrt::Order want = std::isunordered(x, y) ? dosrt::Order::Unordered
                                  : x < y                ? dosrt::Order::Less
                                  : x > y                ? dosrt::Order::Greater
                                                         : dosrt::Order::Equal;
        ASSERT_EQ(dosrt::double_compare(a, b), want) << std::hex << a << " " << b;
    }
}

TEST(SoftDouble, ConversionsWithIntegersAndFloatsMatchTheHost) {
    std::mt19937_64 random(99);
    Operands operands(5);
    for (int i = 0; i < RANDOM_CASES; ++i) {
        // Integers of every length, so that the roundings to 53 bits come up.
        const uint64_t u = random() >> (random() % 64);
        const int64_t s = (random() & 1) ? -int64_t(u >> 1) : int64_t(u >> 1);
        ASSERT_EQ(dosrt::double_from_u64(u), bits(double(u))) << u;
        ASSERT_EQ(dosrt::double_from_s64(s), bits(double(s))) << s;

        const uint64_t a = operands.next();
        const double x = value(a);
        if (std::isfinite(x) && std::fabs(x) < 9.2e18) {
            ASSERT_EQ(dosrt::double_to_s64(a), int64_t(x)) << x;
        }
        if (std::isfinite(x) && x > -1 && x < 1.8e19) {
            ASSERT_EQ(dosrt::double_to_u64(a), uint64_t(x)) << x;
        }
        if (std::isfinite(x) && std::fabs(x) < 2.1e9) {
            ASSERT_EQ(dosrt::double_to_s32(a), int32_t(x)) << x;
        }
        if (std::isfinite(x) && x > -1 && x < 4.2e9) {
            ASSERT_EQ(dosrt::double_to_u32(a), uint32_t(x)) << x;
        }

        const float f = float(x);
        uint32_t fb;
        std::memcpy(&fb, &f, sizeof fb);
        if (!std::isnan(x)) {
            ASSERT_EQ(dosrt::double_to_float(a), fb) << x;
        }
        if (!std::isnan(f)) {
            ASSERT_EQ(dosrt::double_from_float(fb), bits(double(f))) << f;
        }
    }
    // Out of range, the processor's conversion gives its "integer indefinite".
    EXPECT_EQ(dosrt::double_to_s64(bits(1e19)), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(dosrt::double_to_s32(bits(std::nan(""))), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(dosrt::double_to_s32(bits(-2147483648.0)), std::numeric_limits<int32_t>::min());
}

}  // namespace
