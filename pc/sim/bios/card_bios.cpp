// Whether the card's BIOS is whole, and the end of a run that runs it when it is not.
#include "pc/sim/bios/card_bios.h"

#include <cstdio>

#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "pc/sim/host/config.h"

namespace sim {

namespace {

constexpr uint8_t INT_FAST_CONSOLE = 0x29;

// Goes through the device's inspect, not the machine's bus read, so taking the copy adds no
// RomRead events to the bus log. The device pointer is not tested here.
std::vector<uint8_t> window_as_read(Machine& machine) {
    std::vector<uint8_t> window(ROM_WINDOW_BYTES);
    RomWindowDevice& device = *machine.rom_window();
    for (uint32_t offset = 0; offset < ROM_WINDOW_BYTES; ++offset) window[offset] = device.inspect(uint16_t(offset), machine);
    return window;
}

}  // namespace

std::string describe_call(const CardBiosCall& call) {
    char text[48];
    if (call.interrupt == INT_FAST_CONSOLE)
        std::snprintf(text, sizeof text, "INT %02Xh", call.interrupt);
    else if (call.handle >= 0)
        std::snprintf(text, sizeof text, "INT %02Xh AH=%02Xh (handle %d)", call.interrupt, call.function, call.handle);
    else
        std::snprintf(text, sizeof text, "INT %02Xh AH=%02Xh", call.interrupt, call.function);
    return text;
}

void CardBios::power_on(Machine& machine, bool runs_from_chip) {
    // The other methods dereference rom_window() without a test of their own; checked_ is what
    // guarantees it is not null.
    checked_ = runs_from_chip && machine.rom_window() != nullptr;
    if (!checked_) return;
    baseline_ = window_as_read(machine);
    compared_changes_ = machine.rom_window()->window_changes();
    differs_ = false;
}

void CardBios::restart_began(Machine& machine) {
    // Counted before the checked_ test, as in restart_returned, so the two stay balanced when
    // nothing is checked. While it is above zero, call() skips the check.
    ++restarts_running_;
    if (!checked_) return;
    RomWindowDevice& device = *machine.rom_window();
    restart_window_ = window_as_read(machine);
    // The snapshot is the array itself only when the chip was reading it.
    restart_changes_.reset();
    // Left empty, the optional is unequal to any count, so the first check after the restart
    // returns compares the whole window.
    if (device.why_code_unreadable(machine) == nullptr) restart_changes_ = device.window_changes();
}

void CardBios::restart_returned(Machine& machine) {
    --restarts_running_;
    if (!checked_) return;
    // The old baseline lands in restart_window_, which the next restart overwrites.
    baseline_.swap(restart_window_);
    // Unless the image's own code changed the array meanwhile, the window is the snapshot.
    compared_changes_ = restart_changes_;
    differs_ = false;
    initialised_ns_ = machine.now_ns();
}

// Readability is tested first, so the comparison and its kept answer come only from a chip that is
// reading its array. The scan runs again only when the change count has moved: with 5 kept and 7
// now, the window is compared and 7 is kept. Bytes are what decide, so a window put back to its
// baseline passes again.
void CardBios::check(Machine& machine, const CardBiosCall& call) {
    RomWindowDevice& device = *machine.rom_window();
    if (const char* why = device.why_code_unreadable(machine)) end_run(machine, call, why);
    const uint64_t changes = device.window_changes();
    if (compared_changes_ != changes) {
        differs_ = window_differs(machine);
        compared_changes_ = changes;
    }
    if (differs_) end_run(machine, call, window_change_text(machine));
}

bool CardBios::window_differs(Machine& machine) const {
    const RomWindowDevice& device = *machine.rom_window();
    for (uint32_t offset = 0; offset < ROM_WINDOW_BYTES; ++offset)
        if (device.inspect(uint16_t(offset), machine) != baseline_[offset]) return true;
    return false;
}

// "128 bytes of the ROM window, C000:0000-C000:007F, differ from what the BIOS was last
// initialised from, at power-on"
std::string CardBios::window_change_text(Machine& machine) const {
    const std::vector<uint8_t> now = window_as_read(machine);
    // The count covers differing bytes only, while first and last span them: differences at 0010h
    // and 0020h alone give 2 bytes, C000:0010-C000:0020.
    uint32_t count = 0, first = 0, last = 0;
    for (uint32_t offset = 0; offset < ROM_WINDOW_BYTES; ++offset) {
        if (now[offset] == baseline_[offset]) continue;
        if (count++ == 0) first = offset;
        last = offset;
    }
    char when[64];
    // Microseconds are cut, not rounded: 1,234,567,890 ns prints as 1.234567 s.
    if (initialised_ns_)
        std::snprintf(when, sizeof when, "by the restart that returned at %llu.%06llu s",
                      static_cast<unsigned long long>(*initialised_ns_ / NS_PER_SECOND),
                      static_cast<unsigned long long>(*initialised_ns_ % NS_PER_SECOND / NS_PER_US));
    else
        std::snprintf(when, sizeof when, "at power-on");
    char text[192];
    std::snprintf(text, sizeof text,
                  "%u bytes of the ROM window, C000:%04X-C000:%04X, differ from what it was last initialised "
                  "from, %s",
                  count, first, last, when);
    return text;
}

void CardBios::end_run(Machine& machine, const CardBiosCall& call, const std::string& why) {
    const std::string message =
        describe_call(call) + " ran the video card's BIOS from C000 while it was not whole: " + why;
    machine.trace().event(machine.now_ns(), "%s", message.c_str());
    // The sim:: is needed, as the plain name would find this member function instead.
    sim::end_run(SIM_EXIT_BIOS_NOT_WHOLE, message);  // what runs as the process ends is not asked again
}

}  // namespace sim
