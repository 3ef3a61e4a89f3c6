// Virtual time paced to the wall clock.
#include "pc/host/terminal_pacing.h"

#include <cerrno>
#include <ctime>

namespace host {

// Measures how far virtual time is ahead of the wall clock from a shared starting point, set on
// the first call, and provides the monotonic clock and sleep that go with it.
uint64_t WallClockPacer::sleep_ns(uint64_t virtual_ns, uint64_t wall_ns) {
    if (!started_) {
        restart(virtual_ns, wall_ns);
        return 0;
    }
    const uint64_t due_ns = wall_start_ns_ + (virtual_ns - virtual_start_ns_);
    if (due_ns > wall_ns) return due_ns - wall_ns;
    // With a 50 ms limit, a 30 ms lag keeps the old start and can be caught up; 80 ms is written
    // off.
    if (wall_ns - due_ns > max_lag_ns_) restart(virtual_ns, wall_ns);
    return 0;
}

void WallClockPacer::restart(uint64_t virtual_ns, uint64_t wall_ns) {
    virtual_start_ns_ = virtual_ns;
    wall_start_ns_ = wall_ns;
    started_ = true;
}

uint64_t wall_clock_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * sim::NS_PER_SECOND + uint64_t(now.tv_nsec);
}

void sleep_wall_ns(uint64_t ns) {
    timespec left{time_t(ns / sim::NS_PER_SECOND), long(ns % sim::NS_PER_SECOND)};
    // An interrupted sleep stores the remainder in `left`, so the next round sleeps only that.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

}  // namespace host
