// IEEE 754 double arithmetic in integers, rounded to nearest with ties to even, so that a
// 386 or 486SX without a coprocessor runs the program: the work behind the helpers GCC
// calls under -msoft-float (gcc_helpers.cpp). Values travel as their 64-bit patterns.
// Pure; the host tests it against its own doubles.
#pragma once

#include <stdint.h>

namespace dosrt {

constexpr uint64_t DOUBLE_SIGN = 0x8000000000000000ull;
constexpr uint64_t DOUBLE_INFINITY = 0x7FF0000000000000ull;
constexpr uint64_t DOUBLE_DEFAULT_NAN = 0xFFF8000000000000ull;  // what an 80387 makes

uint64_t double_add(uint64_t a, uint64_t b);
uint64_t double_sub(uint64_t a, uint64_t b);
uint64_t double_mul(uint64_t a, uint64_t b);
uint64_t double_div(uint64_t a, uint64_t b);

enum class Order : int8_t { Less = -1, Equal = 0, Greater = 1, Unordered = 2 };
Order double_compare(uint64_t a, uint64_t b);

uint64_t double_from_s64(int64_t value);
uint64_t double_from_u64(uint64_t value);
// Truncated toward 0. Out of range (and NaN) gives the integer the processor's own
// conversion gives, the most negative value; for the unsigned one, 0 below 0 and all ones
// above the range.
int64_t double_to_s64(uint64_t a);
uint64_t double_to_u64(uint64_t a);
int32_t double_to_s32(uint64_t a);
uint32_t double_to_u32(uint64_t a);

// To and from IEEE single precision, as 32-bit patterns.
uint32_t double_to_float(uint64_t a);
uint64_t double_from_float(uint32_t f);

bool double_is_nan(uint64_t a);

// m * 2^e with round-to-nearest-even, m not 0; a 1 in m's lowest bit may stand for bits
// already cut off below it. The value's sign comes from `negative`.
uint64_t double_round_pack(bool negative, int e, uint64_t m);

}  // namespace dosrt
