// What the simulated PC asks of whoever sits in front of it: keys when the program wants
// one, and notice of the moments a person would look at the screen.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

class Machine;

// A front end hears that virtual time passed whenever the clock crosses a multiple of
// 2^20 ns (about a millisecond): often enough to pace and redraw, cheap to test for.
constexpr unsigned FRONT_END_TIME_STEP_SHIFT = 20;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The keyboard buffer is empty and the program asked the BIOS for a key. `waiting` is
    // true when the program is blocked on the key (a read, or a status poll repeated with
    // nothing else done in between), false for a single poll among other work. Returns a
    // BIOS key word (scan code high, ASCII low) to type now, or nothing.
    virtual std::optional<uint16_t> key_wanted(Machine& machine, bool waiting) = 0;

    // Virtual time went on (see FRONT_END_TIME_STEP_SHIFT). Called from inside whatever
    // let it pass, so it may look at the machine and type keys, but charge it no time. A
    // front end that need not see time pass keeps this.
    virtual void time_passed(Machine& machine) { (void)machine; }

    // The video BIOS's own initialisation has just returned to the program: its screen
    // (banner, mode) shows until the program puts its copy back.
    virtual void video_bios_returned(Machine& machine) { (void)machine; }
};

}  // namespace sim
