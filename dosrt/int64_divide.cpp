// 64-bit division from shifts, subtractions and the processor's 32-bit divide. Nothing here
// may divide two 64-bit values with `/`: GCC would call the helper this implements.
#include "dosrt/int64_divide.h"

namespace dosrt {

int leading_zeros64(uint64_t x) {
    if (x == 0) return 64;
    int count = 0;
    for (int step = 32; step > 0; step /= 2) {
        if ((x >> (64 - step)) == 0) {
            count += step;
            x <<= step;
        }
    }
    return count;
}

uint64_t divide_u64(uint64_t n, uint64_t d, uint64_t& remainder) {
    if (d == 0) {
        remainder = n;
        return ~uint64_t(0);
    }
    if (n < d) {
        remainder = n;
        return 0;
    }
    if ((n >> 32) == 0) {
        const uint32_t n32 = uint32_t(n), d32 = uint32_t(d);
        remainder = n32 % d32;
        return n32 / d32;
    }
    // Schoolbook in base 2, from the divisor lined up under the dividend's top bit.
    const int shift = leading_zeros64(d) - leading_zeros64(n);
    d <<= shift;
    uint64_t quotient = 0;
    for (int i = 0; i <= shift; ++i) {
        quotient <<= 1;
        if (n >= d) {
            n -= d;
            quotient |= 1;
        }
        d >>= 1;
    }
    remainder = n;
    return quotient;
}

int64_t divide_s64(int64_t n, int64_t d, int64_t& remainder) {
    const bool n_negative = n < 0, d_negative = d < 0;
    const uint64_t un = n_negative ? 0 - uint64_t(n) : uint64_t(n);
    const uint64_t ud = d_negative ? 0 - uint64_t(d) : uint64_t(d);
    uint64_t r = 0;
    const uint64_t q = divide_u64(un, ud, r);
    remainder = int64_t(n_negative ? 0 - r : r);
    return int64_t(n_negative != d_negative ? 0 - q : q);
}

}  // namespace dosrt
