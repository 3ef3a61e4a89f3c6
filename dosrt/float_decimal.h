// Doubles and decimal text, both ways rounded correctly (to nearest, ties to even): the
// exact decimal expansion of a double for printf's %f %e %g, and the double nearest to a
// decimal number for strtod and scanf. Pure; the host tests it against glibc.
#pragma once

#include <stdint.h>

namespace dosrt {

// A finite double's magnitude, held exactly as an integer N times 10^exponent10.
class ExactDecimal {
public:
    explicit ExactDecimal(uint64_t bits);

    bool is_zero() const { return digit_count_ == 0; }
    // The power of ten of the leading digit (0 for zero).
    int lead_power() const { return is_zero() ? 0 : digit_count_ - 1 + exponent10_; }
    // The digit in the place of 10^power (0 outside the number).
    int digit(int power) const;
    // The power of the lowest non-zero digit (0 for zero).
    int last_power() const;
    // To the nearest multiple of 10^power, a tie to the even one.
    void round_at(int power);

private:
    static constexpr int LIMB_DIGITS = 4;
    static constexpr uint32_t LIMB_BASE = 10000;
    // m * 5^1074 has 767 digits; one more for a carry.
    static constexpr int LIMBS = 768 / LIMB_DIGITS + 1;

    void multiply(uint32_t factor);
    void count_digits();
    int digit_at(int index) const;

    uint32_t limbs_[LIMBS];  // base 10^4, lowest first
    int limb_count_;
    int digit_count_;
    int exponent10_;
};

// Reads a number as strtod does: white space, a sign, then decimal digits with an optional
// point and exponent, or "inf", "infinity", "nan", "nan(...)" in any case (hexadecimal
// numbers are not read). Returns the end of what it read, or `text` itself and +0 when no
// number starts there.
const char* parse_double(const char* text, uint64_t& bits);

}  // namespace dosrt
