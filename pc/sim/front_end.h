// What the simulated PC asks of whoever sits in front of it: keys when the program wants
// one, and notice of the moments a person would look at the screen.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

class Machine;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The keyboard buffer is empty and the program asked the BIOS for a key. `waiting` is
    // true when the program is blocked on the key (a read, or a status poll repeated with
    // nothing else done in between), false for a single poll among other work. Returns a
    // BIOS key word (scan code high, ASCII low) to type now, or nothing.
    virtual std::optional<uint16_t> key_wanted(Machine& machine, bool waiting) = 0;
};

}  // namespace sim
