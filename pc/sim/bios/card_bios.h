// The video card's BIOS where C000 is the card itself: INT 10h, and every DOS write to the
// console (which ends in INT 10h), run its code straight out of the flash chip. This keeps
// whether that BIOS is whole — the chip reading its array, and the window as the BIOS was
// last initialised from (at power-on, or by a restart that returned) — and ends a run that
// calls it while it is not (SIM_EXIT_BIOS_NOT_WHOLE), as the real PC would crash there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/sim/host/run_end.h"

namespace sim {

class Machine;

struct CardBiosCall {
    uint8_t interrupt;    // 10h, 21h or 29h
    uint8_t function;     // AH; none for INT 29h
    int16_t handle = -1;  // INT 21h 40h: the handle written to
};

// "INT 10h AH=02h", "INT 21h AH=40h (handle 1)", "INT 29h"
std::string describe_call(const CardBiosCall& call);

class CardBios {
public:
    // At power-on, once the ROM window's device is in place: the POST initialised the BIOS
    // from the window as it reads now. A shadowed window (a RAM copy at C000) or an empty
    // slot never runs the card's code from the chip, and nothing is checked.
    void power_on(Machine& machine, bool runs_from_chip);

    // A call that runs the card's code: returns when the BIOS is whole, else ends the run.
    // Nothing is charged; the answer is kept until the window's array next changes.
    void call(Machine& machine, const CardBiosCall& call) {
        if (checked_ && restarts_running_ == 0 && !run_ending()) check(machine, call);
    }

    // The far call to the image's initialisation. While it runs, its INT 10h calls are the
    // card's own code; once it returns, the window as it read at its start is the BIOS.
    void restart_began(Machine& machine);
    void restart_returned(Machine& machine);

private:
    void check(Machine& machine, const CardBiosCall& call);
    bool window_differs(Machine& machine) const;
    std::string window_change_text(Machine& machine) const;
    [[noreturn]] void end_run(Machine& machine, const CardBiosCall& call, const std::string& why);

    bool checked_ = false;
    int restarts_running_ = 0;
    std::vector<uint8_t> baseline_;        // the window the BIOS was initialised from
    std::vector<uint8_t> restart_window_;  // the window as the running restart began
    std::optional<uint64_t> restart_changes_;   // the change count then, if it read its array
    std::optional<uint64_t> compared_changes_;  // the device's change count at the last comparison
    bool differs_ = false;                      // its answer
    std::optional<uint64_t> initialised_ns_;    // by the last restart that returned; none: the POST
};

}  // namespace sim
