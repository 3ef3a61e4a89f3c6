// Doubles and decimal text. Both directions work on exact big integers, so no rounding
// happens anywhere but in the one step that the result asks for.
#include "dosrt/float_decimal.h"

#include "dosrt/soft_double.h"

namespace dosrt {

namespace {

constexpr uint32_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr uint64_t FRACTION_MASK = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t HIDDEN_BIT = 0x0010000000000000ull;
constexpr int EXPONENT_FIELD_MAX = 0x7FF;
constexpr int FRACTION_BITS = 52;
constexpr int EXPONENT_OFFSET = 1075;  // field - 1075 is e of the last place

// The largest factors whose product with a limb below 10^4, plus a carry, fits 32 bits.
constexpr int TWO_STEP_BITS = 18;
constexpr uint32_t FIVE_STEP = 390625;  // 5^8
constexpr int FIVE_STEP_POWER = 8;

}  // namespace

ExactDecimal::ExactDecimal(uint64_t bits) : limbs_{}, limb_count_(0), digit_count_(0), exponent10_(0) {
    const int field = int((bits >> FRACTION_BITS) & EXPONENT_FIELD_MAX);
    uint64_t m = bits & FRACTION_MASK;
    int e = 1 - EXPONENT_OFFSET;
    if (field != 0) {
        m |= HIDDEN_BIT;
        e = field - EXPONENT_OFFSET;
    }
    for (; m != 0; m /= LIMB_BASE) limbs_[limb_count_++] = uint32_t(m % LIMB_BASE);
    if (limb_count_ == 0) return;
    if (e >= 0) {
        // m * 2^e, an integer.
        for (; e >= TWO_STEP_BITS; e -= TWO_STEP_BITS) multiply(uint32_t(1) << TWO_STEP_BITS);
        multiply(uint32_t(1) << e);
    } else {
        // m * 2^e = m * 5^-e / 10^-e.
        exponent10_ = e;
        int fives = -e;
        for (; fives >= FIVE_STEP_POWER; fives -= FIVE_STEP_POWER) multiply(FIVE_STEP);
        uint32_t rest = 1;
        for (; fives > 0; --fives) rest *= 5;
        multiply(rest);
    }
    count_digits();
}

void ExactDecimal::multiply(uint32_t factor) {
    uint32_t carry = 0;
    for (int i = 0; i < limb_count_; ++i) {
        const uint32_t t = limbs_[i] * factor + carry;
        limbs_[i] = t % LIMB_BASE;
        carry = t / LIMB_BASE;
    }
    for (; carry != 0; carry /= LIMB_BASE) limbs_[limb_count_++] = carry % LIMB_BASE;
}

void ExactDecimal::count_digits() {
    while (limb_count_ > 0 && limbs_[limb_count_ - 1] == 0) --limb_count_;
    digit_count_ = 0;
    if (limb_count_ == 0) return;
    int top = 1;
    while (top < LIMB_DIGITS && limbs_[limb_count_ - 1] >= POWERS_OF_TEN[top]) ++top;
    digit_count_ = (limb_count_ - 1) * LIMB_DIGITS + top;
}

int ExactDecimal::digit_at(int index) const {
    if (index < 0 || index >= digit_count_) return 0;
    return int(limbs_[index / LIMB_DIGITS] / POWERS_OF_TEN[index % LIMB_DIGITS] % 10);
}

int ExactDecimal::digit(int power) const { return digit_at(power - exponent10_); }

int ExactDecimal::last_power() const {
    if (is_zero()) return 0;
    int index = 0;
    while (digit_at(index) == 0) ++index;
    return index + exponent10_;
}

void ExactDecimal::round_at(int power) {
    const int dropped = power - exponent10_;  // digits below the kept ones
    if (dropped <= 0 || is_zero()) return;
    const int first = digit_at(dropped - 1);
    bool rest_zero = true;
    for (int i = 0; i < dropped - 1 && i < digit_count_ && rest_zero; ++i) rest_zero = digit_at(i) == 0;
    const bool up = first > 5 || (first == 5 && (!rest_zero || digit_at(dropped) % 2 != 0));

    const int whole_limbs = dropped / LIMB_DIGITS;
    for (int i = 0; i < whole_limbs && i < limb_count_; ++i) limbs_[i] = 0;
    if (whole_limbs >= limb_count_) {
        limb_count_ = 0;
        if (!up) {
            count_digits();
            return;
        }
    } else {
        limbs_[whole_limbs] -= limbs_[whole_limbs] % POWERS_OF_TEN[dropped % LIMB_DIGITS];
    }
    if (up) {
        for (int i = limb_count_; i <= whole_limbs; ++i) limbs_[i] = 0;
        if (limb_count_ <= whole_limbs) limb_count_ = whole_limbs + 1;
        uint32_t carry = POWERS_OF_TEN[dropped % LIMB_DIGITS];
        for (int i = whole_limbs; carry != 0; ++i) {
            if (i == limb_count_) limbs_[limb_count_++] = 0;
            const uint32_t t = limbs_[i] + carry;
            limbs_[i] = t % LIMB_BASE;
            carry = t / LIMB_BASE;
        }
    }
    count_digits();
}

namespace {

// A non-negative integer in base 2^32, lowest limb first.
class BigBinary {
public:
    static constexpr int LIMBS = 128;

    BigBinary() : limbs_{}, count_(0) {}

    bool is_zero() const { return count_ == 0; }

    void multiply_add(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (int i = 0; i < count_; ++i) {
            const uint64_t t = uint64_t(limbs_[i]) * factor + carry;
            limbs_[i] = uint32_t(t);
            carry = t >> 32;
        }
        if (carry != 0) limbs_[count_++] = uint32_t(carry);
    }

    void multiply_power_of_ten(int power) {
        for (; power >= 9; power -= 9) multiply_add(POWERS_OF_TEN[9], 0);
        multiply_add(POWERS_OF_TEN[power], 0);
    }

    void shift_left(int bits) {
        const int limbs = bits / 32, rest = bits % 32;
        if (count_ == 0) return;
        limbs_[count_ + limbs] = 0;
        for (int i = count_ - 1; i >= 0; --i) {
            const uint64_t v = uint64_t(limbs_[i]) << rest;
            limbs_[i + limbs + 1] |= uint32_t(v >> 32);
            limbs_[i + limbs] = uint32_t(v);
        }
        for (int i = 0; i < limbs; ++i) limbs_[i] = 0;
        count_ += limbs + 1;
        trim();
    }

    void shift_right_one() {
        for (int i = 0; i < count_; ++i)
            limbs_[i] = (limbs_[i] >> 1) | (i + 1 < count_ ? limbs_[i + 1] << 31 : 0);
        trim();
    }

    int bit_length() const {
        if (count_ == 0) return 0;
        int bits = 32;
        while ((limbs_[count_ - 1] >> (bits - 1)) == 0) --bits;
        return (count_ - 1) * 32 + bits;
    }

    friend int compare(const BigBinary& a, const BigBinary& b) {
        if (a.count_ != b.count_) return a.count_ < b.count_ ? -1 : 1;
        for (int i = a.count_ - 1; i >= 0; --i)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

    // *this -= b, with b <= *this.
    void subtract(const BigBinary& b) {
        uint32_t borrow = 0;
        for (int i = 0; i < count_; ++i) {
            const uint64_t sub = uint64_t(i < b.count_ ? b.limbs_[i] : 0) + borrow;
            borrow = uint64_t(limbs_[i]) < sub ? 1 : 0;
            limbs_[i] = uint32_t(uint64_t(limbs_[i]) - sub);
        }
        trim();
    }

private:
    void trim() {
        while (count_ > 0 && limbs_[count_ - 1] == 0) --count_;
    }

    uint32_t limbs_[LIMBS + 1];
    int count_;
};

// Significant digits kept. A double lies halfway between two others at a number of at most
// 767 significant digits, so the digits past these decide only whether a tie is one.
constexpr int DIGITS_KEPT = 800;
// Beyond these powers of the leading digit the result is infinity or zero.
constexpr int LEAD_POWER_MAX = 309;
constexpr int LEAD_POWER_MIN = -325;
constexpr int EXPONENT_CLAMP = 100000;
// Quotient bits past the 53 kept, so that the sticky bit lies below the half-way bit.
constexpr int QUOTIENT_BITS = 56;
constexpr int LAST_PLACE_MIN = -1076;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The length of `word` at s, in any case, or 0.
int match_word(const char* s, const char* word) {
    int i = 0;
    for (; word[i] != '\0'; ++i)
        if (lower(s[i]) != word[i]) return 0;
    return i;
}

// D * 10^E, the digits of D given, rounded to the nearest double.
uint64_t nearest_double(const char* digits, int count, int exponent10, bool sticky) {
    BigBinary a, b;
    for (int i = 0; i < count; ++i) a.multiply_add(10, uint32_t(digits[i] - '0'));
    b.multiply_add(1, 1);
    if (exponent10 >= 0)
        a.multiply_power_of_ten(exponent10);
    else
        b.multiply_power_of_ten(-exponent10);
    // a / b lies in [2^(t-1), 2^(t+1)); the quotient of a / (b * 2^u) gets 56 or 57 bits.
    const int t = a.bit_length() - b.bit_length();
    int u = t - QUOTIENT_BITS;
    if (u < LAST_PLACE_MIN) u = LAST_PLACE_MIN;
    if (u >= 0)
        b.shift_left(u);
    else
        a.shift_left(-u);
    uint64_t q = 0;
    b.shift_left(QUOTIENT_BITS);
    for (int i = QUOTIENT_BITS; i >= 0; --i) {
        if (compare(a, b) >= 0) {
            a.subtract(b);
            q |= uint64_t(1) << i;
        }
        b.shift_right_one();
    }
    // Below a quarter of the smallest subnormal: nearer to 0.
    if (q == 0) return 0;
    const bool inexact = sticky || !a.is_zero();
    return double_round_pack(false, u, q | (inexact ? 1 : 0));
}

}  // namespace

const char* parse_double(const char* text, uint64_t& bits) {
    bits = 0;
    const char* s = text;
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    const uint64_t sign = negative ? DOUBLE_SIGN : 0;

    if (int n = match_word(s, "inf")) {
        s += n;
        if (int rest = match_word(s, "inity")) s += rest;
        bits = sign | DOUBLE_INFINITY;
        return s;
    }
    if (int n = match_word(s, "nan")) {
        s += n;
        if (*s == '(') {
            const char* p = s + 1;
            while (is_digit(*p) || (lower(*p) >= 'a' && lower(*p) <= 'z') || *p == '_') ++p;
            if (*p == ')') s = p + 1;
        }
        bits = sign | DOUBLE_INFINITY | 0x0008000000000000ull;
        return s;
    }

    char digits[DIGITS_KEPT];
    int count = 0;
    int exponent10 = 0;  // of the last digit kept
    bool sticky = false, any_digit = false, point = false;
    for (;; ++s) {
        if (*s == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(*s)) break;
        any_digit = true;
        if (*s == '0' && count == 0) {
            if (point) --exponent10;
        } else if (count < DIGITS_KEPT) {
            digits[count++] = *s;
            if (point) --exponent10;
        } else {
            sticky = sticky || *s != '0';
            if (!point) ++exponent10;
        }
    }
    if (!any_digit) return text;
    if (lower(*s) == 'e') {
        const char* p = s + 1;
        bool exponent_negative = false;
        if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
        if (is_digit(*p)) {
            int exponent = 0;
            for (; is_digit(*p); ++p)
                if (exponent < EXPONENT_CLAMP) exponent = exponent * 10 + (*p - '0');
            exponent10 += exponent_negative ? -exponent : exponent;
            s = p;
        }
    }
    if (count == 0) {
        bits = sign;
        return s;
    }
    const int lead = count - 1 + exponent10;
    if (lead > LEAD_POWER_MAX)
        bits = DOUBLE_INFINITY;
    else if (lead < LEAD_POWER_MIN)
        bits = 0;
    else
        bits = nearest_double(digits, count, exponent10, sticky);
    bits |= sign;
    return s;
}

}  // namespace dosrt
