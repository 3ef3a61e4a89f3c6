// The microsecond clock built from the BIOS tick count and the count of timer channel 0,
// and the busy wait on it.
#pragma once

#include <stdint.h>

constexpr int16_t CLOCK_IDLE = 0;     // not started
constexpr int16_t CLOCK_RUNNING = 1;
constexpr int16_t CLOCK_REBASE = -1;  // the next reading takes a new base

constexpr uint32_t CLOCK_US_PER_TICK = 54'925;
constexpr uint32_t CLOCK_US_PER_10000_COUNTS = 8'381;  // 0.8381 us per timer count
constexpr uint32_t CLOCK_US_PER_SECOND = 1'000'000;
constexpr uint32_t TIMER_INPUT_HZ = 1'193'180;

extern int16_t clock_state;
extern uint32_t clock_base_ticks;
extern uint32_t clock_last_ticks;

// Microseconds since the base, modulo 2^32; the first call starts the clock and returns 0.
uint32_t clock_read_us();
void clock_reset();
// Busy-waits until the clock has advanced by `seconds`.
void delay(double seconds);
