// 64-bit division for a 386, which divides at most 64 by 32 bits: the work behind the
// helpers GCC calls for 64-bit `/` and `%` (gcc_helpers.cpp). Pure; the host tests it.
#pragma once

#include <stdint.h>

namespace dosrt {

// Quotient of n / d, and the remainder in `remainder`. d == 0 gives all ones and n.
uint64_t divide_u64(uint64_t n, uint64_t d, uint64_t& remainder);
// C's division: the quotient truncated toward 0, the remainder with the sign of n.
int64_t divide_s64(int64_t n, int64_t d, int64_t& remainder);
// Leading zero bits of x (64 for 0).
int leading_zeros64(uint64_t x);

}  // namespace dosrt
