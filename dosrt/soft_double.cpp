// IEEE double arithmetic in integers. A finite value is m * 2^e with an integer m of at
// most 53 bits; every result goes through one rounding, double_round_pack, with the bits
// below its last place folded into a sticky bit.
#include "dosrt/soft_double.h"

#include "dosrt/int64_divide.h"

namespace dosrt {

namespace {

constexpr uint64_t FRACTION_MASK = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t HIDDEN_BIT = 0x0010000000000000ull;
constexpr uint64_t QUIET_BIT = 0x0008000000000000ull;
constexpr int EXPONENT_FIELD_MAX = 0x7FF;
constexpr int EXPONENT_BIAS = 1023;
constexpr int FRACTION_BITS = 52;
constexpr int SUBNORMAL_EXPONENT = 1 - EXPONENT_BIAS - FRACTION_BITS;  // e of the last place, -1074
constexpr int ROUND_BITS = 11;  // below the 53 bits kept when m has its top bit at 63
constexpr uint64_t ROUND_MASK = (uint64_t(1) << ROUND_BITS) - 1;
constexpr uint64_t ROUND_HALF = uint64_t(1) << (ROUND_BITS - 1);

enum class Kind : uint8_t { Zero, Finite, Infinite, NaN };

struct Unpacked {
    bool negative;
    Kind kind;
    int e;
    uint64_t m;  // value = m * 2^e; for Finite, normalised so that bit 52 is the top bit
};

Unpacked unpack(uint64_t bits) {
    Unpacked u{(bits & DOUBLE_SIGN) != 0, Kind::Finite, 0, bits & FRACTION_MASK};
    const int field = int((bits >> FRACTION_BITS) & EXPONENT_FIELD_MAX);
    if (field == EXPONENT_FIELD_MAX) {
        u.kind = u.m == 0 ? Kind::Infinite : Kind::NaN;
    } else if (field == 0) {
        if (u.m == 0) {
            u.kind = Kind::Zero;
        } else {
            const int shift = leading_zeros64(u.m) - (63 - FRACTION_BITS);
            u.m <<= shift;
            u.e = SUBNORMAL_EXPONENT - shift;
        }
    } else {
        u.m |= HIDDEN_BIT;
        u.e = field - EXPONENT_BIAS - FRACTION_BITS;
    }
    return u;
}

uint64_t shift_right_jam(uint64_t m, int n) {
    if (n <= 0) return m;
    if (n >= 64) return m != 0 ? 1 : 0;
    return (m >> n) | ((m << (64 - n)) != 0 ? 1 : 0);
}

uint64_t signed_zero(bool negative) { return negative ? DOUBLE_SIGN : 0; }
uint64_t signed_infinity(bool negative) { return signed_zero(negative) | DOUBLE_INFINITY; }
uint64_t quiet(uint64_t nan) { return nan | QUIET_BIT; }

// The 128-bit product of two values of at most 64 bits, from 32-bit halves.
void multiply_64x64(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
    const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    low = (middle << 32) | uint32_t(p00);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

}  // namespace

bool double_is_nan(uint64_t a) { return (a & ~DOUBLE_SIGN) > DOUBLE_INFINITY; }

uint64_t double_round_pack(bool negative, int e, uint64_t m) {
    const int shift = leading_zeros64(m);
    m <<= shift;
    e -= shift;
    // m now has its top bit at 63: the value is 1.f * 2^(e + 63).
    const int biased = e + 63 + EXPONENT_BIAS;
    if (biased >= EXPONENT_FIELD_MAX) return signed_infinity(negative);
    uint64_t field_base = 0;
    if (biased <= 0)
        m = shift_right_jam(m, 1 - biased);  // the last place is 2^-1074 whatever the value
    else
        field_base = uint64_t(biased - 1);  // the hidden bit adds the last 1
    const uint64_t round = m & ROUND_MASK;
    m >>= ROUND_BITS;
    if (round > ROUND_HALF || (round == ROUND_HALF && (m & 1) != 0)) ++m;
    // A carry out of the 53 bits moves into the exponent field by itself.
    const uint64_t bits = (field_base << FRACTION_BITS) + m;
    if (bits >= DOUBLE_INFINITY) return signed_infinity(negative);
    return signed_zero(negative) | bits;
}

uint64_t double_add(uint64_t a, uint64_t b) {
    if (double_is_nan(a)) return quiet(a);
    if (double_is_nan(b)) return quiet(b);
    Unpacked x = unpack(a), y = unpack(b);
    if (x.kind == Kind::Infinite) return (y.kind == Kind::Infinite && x.negative != y.negative) ? DOUBLE_DEFAULT_NAN : a;
    if (y.kind == Kind::Infinite) return b;
    if (x.kind == Kind::Zero) return y.kind == Kind::Zero ? signed_zero(x.negative && y.negative) : b;
    if (y.kind == Kind::Zero) return a;

    if (x.e < y.e) {
        const Unpacked t = x;
        x = y;
        y = t;
    }
    // Nine spare bits above the 53 leave room for the carry and for guard bits below.
    constexpr int SPARE = 9;
    const uint64_t mx = x.m << SPARE;
    const uint64_t my = shift_right_jam(y.m << SPARE, x.e - y.e);
    const int e = x.e - SPARE;
    if (x.negative == y.negative) return double_round_pack(x.negative, e, mx + my);
    if (mx == my) return 0;  // an exact zero is positive when rounding to nearest
    return mx > my ? double_round_pack(x.negative, e, mx - my) : double_round_pack(y.negative, e, my - mx);
}

uint64_t double_sub(uint64_t a, uint64_t b) {
    if (double_is_nan(b)) return double_add(a, b);
    return double_add(a, b ^ DOUBLE_SIGN);
}

uint64_t double_mul(uint64_t a, uint64_t b) {
    if (double_is_nan(a)) return quiet(a);
    if (double_is_nan(b)) return quiet(b);
    const Unpacked x = unpack(a), y = unpack(b);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::Infinite || y.kind == Kind::Infinite)
        return (x.kind == Kind::Zero || y.kind == Kind::Zero) ? DOUBLE_DEFAULT_NAN : signed_infinity(negative);
    if (x.kind == Kind::Zero || y.kind == Kind::Zero) return signed_zero(negative);
    uint64_t high = 0, low = 0;
    multiply_64x64(x.m, y.m, high, low);
    // The product has 105 or 106 bits; the top 64 of them, with the rest as sticky.
    constexpr int CUT = 42;
    const uint64_t m = (high << (64 - CUT)) | (low >> CUT) | ((low << (64 - CUT)) != 0 ? 1 : 0);
    return double_round_pack(negative, x.e + y.e + CUT, m);
}

uint64_t double_div(uint64_t a, uint64_t b) {
    if (double_is_nan(a)) return quiet(a);
    if (double_is_nan(b)) return quiet(b);
    const Unpacked x = unpack(a), y = unpack(b);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::Infinite)
        return y.kind == Kind::Infinite ? DOUBLE_DEFAULT_NAN : signed_infinity(negative);
    if (y.kind == Kind::Infinite) return signed_zero(negative);
    if (y.kind == Kind::Zero) return x.kind == Kind::Zero ? DOUBLE_DEFAULT_NAN : signed_infinity(negative);
    if (x.kind == Kind::Zero) return signed_zero(negative);
    // 63 quotient bits of x.m * 2^62 / y.m, restoring division; both have their top bit
    // at 52, so the quotient has 62 or 63 bits and the remainder says whether it is exact.
    constexpr int QUOTIENT_SHIFT = 62;
    uint64_t r = x.m, q = 0;
    for (int i = 0; i <= QUOTIENT_SHIFT; ++i) {
        q <<= 1;
        if (r >= y.m) {
            r -= y.m;
            q |= 1;
        }
        r <<= 1;
    }
    return double_round_pack(negative, x.e - y.e - QUOTIENT_SHIFT, q | (r != 0 ? 1 : 0));
}

Order double_compare(uint64_t a, uint64_t b) {
    if (double_is_nan(a) || double_is_nan(b)) return Order::Unordered;
    // Sign and magnitude as one ordered integer: -0 and +0 both become 0.
    const int64_t ka = (a & DOUBLE_SIGN) ? -int64_t(a & ~DOUBLE_SIGN) : int64_t(a);
    const int64_t kb = (b & DOUBLE_SIGN) ? -int64_t(b & ~DOUBLE_SIGN) : int64_t(b);
    return ka < kb ? Order::Less : ka > kb ? Order::Greater : Order::Equal;
}

uint64_t double_from_u64(uint64_t value) { return value == 0 ? 0 : double_round_pack(false, 0, value); }

uint64_t double_from_s64(int64_t value) {
    if (value == 0) return 0;
    const bool negative = value < 0;
    return double_round_pack(negative, 0, negative ? 0 - uint64_t(value) : uint64_t(value));
}

namespace {

constexpr uint32_t FLOAT_SIGN = 0x80000000u;
constexpr uint32_t FLOAT_INFINITY = 0x7F800000u;
constexpr uint32_t FLOAT_QUIET_BIT = 0x00400000u;
constexpr int FLOAT_FRACTION_BITS = 23;
constexpr int FLOAT_EXPONENT_BIAS = 127;
constexpr int FLOAT_EXPONENT_FIELD_MAX = 0xFF;
constexpr int FLOAT_ROUND_BITS = 64 - 24;  // below the 24 bits kept when m has its top bit at 63
constexpr uint64_t FLOAT_ROUND_MASK = (uint64_t(1) << FLOAT_ROUND_BITS) - 1;
constexpr uint64_t FLOAT_ROUND_HALF = uint64_t(1) << (FLOAT_ROUND_BITS - 1);

}  // namespace

uint32_t double_to_float(uint64_t a) {
    const Unpacked u = unpack(a);
    const uint32_t sign = u.negative ? FLOAT_SIGN : 0;
    // A NaN keeps the top of its payload, quieted.
    if (u.kind == Kind::NaN) return sign | FLOAT_INFINITY | FLOAT_QUIET_BIT | uint32_t((a & FRACTION_MASK) >> 29);
    if (u.kind == Kind::Infinite) return sign | FLOAT_INFINITY;
    if (u.kind == Kind::Zero) return sign;
    // The same rounding as double_round_pack, with single precision's widths.
    const int shift = leading_zeros64(u.m);
    uint64_t m = u.m << shift;
    const int biased = u.e - shift + 63 + FLOAT_EXPONENT_BIAS;
    if (biased >= FLOAT_EXPONENT_FIELD_MAX) return sign | FLOAT_INFINITY;
    uint32_t field_base = 0;
    if (biased <= 0)
        m = shift_right_jam(m, 1 - biased);
    else
        field_base = uint32_t(biased - 1);
    const uint64_t round = m & FLOAT_ROUND_MASK;
    m >>= FLOAT_ROUND_BITS;
    if (round > FLOAT_ROUND_HALF || (round == FLOAT_ROUND_HALF && (m & 1) != 0)) ++m;
    const uint32_t bits = (field_base << FLOAT_FRACTION_BITS) + uint32_t(m);
    return sign | (bits >= FLOAT_INFINITY ? FLOAT_INFINITY : bits);
}

uint64_t double_from_float(uint32_t f) {
    const bool negative = (f & FLOAT_SIGN) != 0;
    const int field = int((f >> FLOAT_FRACTION_BITS) & FLOAT_EXPONENT_FIELD_MAX);
    const uint32_t fraction = f & ((uint32_t(1) << FLOAT_FRACTION_BITS) - 1);
    if (field == FLOAT_EXPONENT_FIELD_MAX)
        return fraction == 0 ? signed_infinity(negative) : signed_zero(negative) | DOUBLE_INFINITY | QUIET_BIT | (uint64_t(fraction) << 29);
    if (field == 0)
        return fraction == 0 ? signed_zero(negative) : double_round_pack(negative, 1 - FLOAT_EXPONENT_BIAS - FLOAT_FRACTION_BITS, fraction);
    return double_round_pack(negative, field - FLOAT_EXPONENT_BIAS - FLOAT_FRACTION_BITS,
                             fraction | (uint32_t(1) << FLOAT_FRACTION_BITS));
}

namespace {

// |a| truncated, or false when it is 2^limit_bits or more (or not finite).
bool magnitude(uint64_t a, int limit_bits, uint64_t& out) {
    const Unpacked u = unpack(a);
    out = 0;
    if (u.kind == Kind::Zero) return true;
    if (u.kind != Kind::Finite) return false;
    if (u.e >= 0) {
        if (64 - leading_zeros64(u.m) + u.e > limit_bits) return false;
        out = u.m << u.e;
    } else if (u.e > -64) {
        out = u.m >> -u.e;
    }
    return true;
}

constexpr int64_t S64_INDEFINITE = int64_t(0x8000000000000000ull);
constexpr int32_t S32_INDEFINITE = int32_t(0x80000000u);

}  // namespace

int64_t double_to_s64(uint64_t a) {
    uint64_t m = 0;
    if (!magnitude(a, 63, m)) return S64_INDEFINITE;
    return (a & DOUBLE_SIGN) ? int64_t(uint64_t(0) - m) : int64_t(m);
}

uint64_t double_to_u64(uint64_t a) {
    uint64_t m = 0;
    const bool fits = magnitude(a, 64, m);
    if (a & DOUBLE_SIGN) return 0;
    return fits ? m : ~uint64_t(0);
}

int32_t double_to_s32(uint64_t a) {
    uint64_t m = 0;
    if (!magnitude(a, 31, m)) return S32_INDEFINITE;
    // Negated as unsigned: -2^31 fits, its magnitude as an int32_t does not.
    return (a & DOUBLE_SIGN) ? int32_t(uint32_t(0) - uint32_t(m)) : int32_t(m);
}

uint32_t double_to_u32(uint64_t a) {
    uint64_t m = 0;
    const bool fits = magnitude(a, 32, m);
    if (a & DOUBLE_SIGN) return 0;
    return fits ? uint32_t(m) : ~uint32_t(0);
}

}  // namespace dosrt
