// The helpers GCC calls for what a 386 without a coprocessor cannot do in an instruction:
// 64-bit division and, under -msoft-float, every double operation. Each passes the bit
// patterns to its core (int64_divide.cpp, soft_double.cpp); libgcc's own are 32-bit
// protected-mode code and are never linked.
#include <stdint.h>

#include "dosrt/int64_divide.h"
#include "dosrt/soft_double.h"

namespace {

uint64_t bits_of(double d) {
    uint64_t b;
    __builtin_memcpy(&b, &d, sizeof b);
    return b;
}

double double_of(uint64_t b) {
    double d;
    __builtin_memcpy(&d, &b, sizeof d);
    return d;
}

using dosrt::Order;

// What GCC's comparison helpers return for each order, as libgcc documents them: the
// result compared with 0 gives the comparison's answer, an unordered pair answering false.
int order_value(Order order, int unordered) {
    return order == Order::Unordered ? unordered : static_cast<int>(order);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return dosrt::divide_u64(n, d, r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    dosrt::divide_u64(n, d, r);
    return r;
}

// Quotient and remainder at once, where the code needs both.
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
    uint64_t r;
    const uint64_t q = dosrt::divide_u64(n, d, r);
    if (remainder != nullptr) *remainder = r;
    return q;
}

int64_t __divmoddi4(int64_t n, int64_t d, int64_t* remainder) {
    int64_t r;
    const int64_t q = dosrt::divide_s64(n, d, r);
    if (remainder != nullptr) *remainder = r;
    return q;
}

int64_t __divdi3(int64_t n, int64_t d) {
    int64_t r;
    return dosrt::divide_s64(n, d, r);
}

int64_t __moddi3(int64_t n, int64_t d) {
    int64_t r;
    dosrt::divide_s64(n, d, r);
    return r;
}

double __adddf3(double a, double b) { return double_of(dosrt::double_add(bits_of(a), bits_of(b))); }
double __subdf3(double a, double b) { return double_of(dosrt::double_sub(bits_of(a), bits_of(b))); }
double __muldf3(double a, double b) { return double_of(dosrt::double_mul(bits_of(a), bits_of(b))); }
double __divdf3(double a, double b) { return double_of(dosrt::double_div(bits_of(a), bits_of(b))); }
double __negdf2(double a) { return double_of(bits_of(a) ^ dosrt::DOUBLE_SIGN); }

int __eqdf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), 1); }
int __nedf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), 1); }
int __ltdf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), 1); }
int __ledf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), 1); }
int __gtdf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), -1); }
int __gedf2(double a, double b) { return order_value(dosrt::double_compare(bits_of(a), bits_of(b)), -1); }
int __unorddf2(double a, double b) { return dosrt::double_compare(bits_of(a), bits_of(b)) == Order::Unordered; }

double __floatsidf(int32_t i) { return double_of(dosrt::double_from_s64(i)); }
double __floatunsidf(uint32_t i) { return double_of(dosrt::double_from_u64(i)); }
double __floatdidf(int64_t i) { return double_of(dosrt::double_from_s64(i)); }
double __floatundidf(uint64_t i) { return double_of(dosrt::double_from_u64(i)); }
int32_t __fixdfsi(double a) { return dosrt::double_to_s32(bits_of(a)); }
uint32_t __fixunsdfsi(double a) { return dosrt::double_to_u32(bits_of(a)); }
int64_t __fixdfdi(double a) { return dosrt::double_to_s64(bits_of(a)); }
uint64_t __fixunsdfdi(double a) { return dosrt::double_to_u64(bits_of(a)); }

float __truncdfsf2(double a) {
    const uint32_t bits = dosrt::double_to_float(bits_of(a));
    float f;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
}

double __extendsfdf2(float f) {
    uint32_t bits;
    __builtin_memcpy(&bits, &f, sizeof bits);
    return double_of(dosrt::double_from_float(bits));
}

}  // extern "C"
