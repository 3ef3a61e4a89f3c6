// dosrt's 64-bit division against the host's on operands of every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "dosrt/int64_divide.h"

namespace {

TEST(Int64Divide, QuotientAndRemainderMatchTheHost) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 500000; ++i) {
        const uint64_t n = random() >> (random() % 64);
        uint64_t d = random() >> (random() % 64);
        if (d == 0) d = 1;
        uint64_t r = 0;
        ASSERT_EQ(dosrt::divide_u64(n, d, r), n / d) << n << " / " << d;
        ASSERT_EQ(r, n % d) << n << " % " << d;
        const int64_t sn = (i & 1) ? -int64_t(n >> 1) : int64_t(n >> 1);
        const int64_t sd = (i & 2) ? -int64_t((d >> 1) | 1) : int64_t((d >> 1) | 1);
        int64_t sr = 0;
        ASSERT_EQ(dosrt::divide_s64(sn, sd, sr), sn / sd) << sn << " / " << sd;
        ASSERT_EQ(sr, sn % sd) << sn << " % " << sd;
    }
}

TEST(Int64Divide, EdgesOfTheRange) {
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    int64_t sr = 0;
    EXPECT_EQ(dosrt::divide_s64(MIN, 1, sr), MIN);
    EXPECT_EQ(dosrt::divide_s64(MIN, 2, sr), MIN / 2);
    EXPECT_EQ(dosrt::divide_s64(MIN + 1, -1, sr), -(MIN + 1));
    uint64_t r = 0;
    EXPECT_EQ(dosrt::divide_u64(~0ull, ~0ull, r), 1u);
    EXPECT_EQ(dosrt::divide_u64(~0ull, 1, r), ~0ull);
    EXPECT_EQ(dosrt::divide_u64(5, 0, r), ~0ull);  // defined here, unlike in C
    EXPECT_EQ(r, 5u);
    for (int bits = 0; bits <= 64; ++bits)
        EXPECT_EQ(dosrt::leading_zeros64(bits == 64 ? 0 : uint64_t(1) << bits), bits == 64 ? 64 : 63 - bits) << bits;
}

}  // namespace
