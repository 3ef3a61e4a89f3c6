// The terminal's time: redraws coalesced to a frame per interval of wall time, and virtual
// time kept from running ahead of the wall clock, so a person sees real durations.
#pragma once

#include <cstdint>

#include "pc/sim/board/timing.h"

namespace host {

// A frame at most this often.
constexpr uint64_t TERMINAL_REFRESH_INTERVAL_NS = sim::NS_PER_SECOND / 30;
// Behind the wall clock by more than this (a key wait, a slow host), pacing starts afresh.
constexpr uint64_t TERMINAL_PACING_MAX_LAG_NS = sim::NS_PER_SECOND / 20;

// Redraws coalesced: a frame is due when none was drawn in the last interval of wall time.
class RefreshSchedule {
public:
    explicit RefreshSchedule(uint64_t interval_ns) : interval_ns_(interval_ns) {}
    bool due(uint64_t wall_ns) const { return !drawn_ || wall_ns - last_ns_ >= interval_ns_; }
    void drew(uint64_t wall_ns) {
        drawn_ = true;
        last_ns_ = wall_ns;
    }

private:
    uint64_t interval_ns_;
    uint64_t last_ns_ = 0;
    bool drawn_ = false;
};

// Keeps virtual time from running ahead of the wall clock. Time lost behind it (a blocked
// key wait, a host slower than the PC) is not made up: past `max_lag_ns` the two clocks
// start again together.
class WallClockPacer {
public:
    explicit WallClockPacer(uint64_t max_lag_ns) : max_lag_ns_(max_lag_ns) {}
    // How long to sleep now so that `virtual_ns` is not reached sooner than it would happen.
    uint64_t sleep_ns(uint64_t virtual_ns, uint64_t wall_ns);
    void restart(uint64_t virtual_ns, uint64_t wall_ns);

private:
    uint64_t max_lag_ns_;
    uint64_t virtual_start_ns_ = 0;
    uint64_t wall_start_ns_ = 0;
    bool started_ = false;
};

// The host's monotonic clock, and a sleep on it that a signal does not cut short.
uint64_t wall_clock_ns();
void sleep_wall_ns(uint64_t ns);

}  // namespace host
