// The window library driven from hostile geometry on a PC whose video card watches its ROM
// window: every call that places cells (windows of each border kind, text output, boxes,
// pick list, menus, a form, the editors, the drawing and save primitives) with rows and
// columns off the screen, sizes of 0 or far past it, texts wider than it. Shared by the unit
// guard and the fuzz target, which ask the same question: did anything reach the chip?
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/board/front_end.h"
#include "pc/sim/board/machine.h"
#include "tests/support/sim_pc.h"
#include "tests/support/temp_dir.h"

namespace hostile {

struct Geometry {
    int16_t top, left, height, width;
};

// The library's calls at `g`, with `text` as every title, line and label (the item
// strings and texts of fixed width aside). Starts and ends without a take-over.
void drive_library(const Geometry& g, const char* text);
// The boxes that the library places by their text alone (the alert, notify, confirm and
// prompt dialogs, the disk-error box), before a take-over and over a small window.
void drive_text_boxes(const char* text);

// Types the next key of a fixed cycle whenever the program waits on an empty buffer: Down,
// Esc, Enter, a, Alt+X, n, Tab. Every wait of the library ends within one cycle (Esc a box,
// an edit or a form, a the disk-error box, Alt+X a menu tree); a program that waits on and
// on is reported on standard error and aborted.
class KeyCycle : public sim::FrontEnd {
public:
    KeyCycle();
    std::optional<uint16_t> key_wanted(sim::Machine& machine, bool waiting) override;
    uint32_t typed() const { return typed_; }

private:
    std::vector<uint16_t> keys_;
    uint32_t typed_ = 0;
};

// A PC with the demo card on chip row `row` in a card file of its own, text mode
// `video_mode`, the trace in a file, the bus logged, and keys from a KeyCycle.
class GuardedPc {
public:
    GuardedPc(const sim::ChipRow& row, uint8_t video_mode);
    ~GuardedPc();
    GuardedPc(const GuardedPc&) = delete;
    GuardedPc& operator=(const GuardedPc&) = delete;

    // Empty when the chip saw nothing: no cycle in the ROM window, no chip event in the
    // trace, the card file and its state as they were, and no byte between the end of RAM
    // and the end of the address space changed outside the active text page. Otherwise
    // what did reach it, for the failure message.
    std::string chip_contact();
    sim::Machine& machine() { return pc_.m; }

private:
    // The demo card written to a file in the directory, and opened on `row`.
    std::unique_ptr<sim::FlashCard> open_card(const sim::ChipRow& row);

    // Declared in the order they must be made, and unmade in reverse: the directory and
    // the card's first state before the machine that holds the card; the log and the keys
    // before the machine that reports into them.
    testing_support::TempDir dir_{"tarnwick_guard"};
    std::vector<uint8_t> card_before_;
    std::string state_before_;
    std::vector<uint8_t> upper_memory_before_;
    std::vector<sim::BusEvent> log_;
    KeyCycle keys_;
    sim::FlashCard* card_ = nullptr;  // owned by the machine
    testing_support::SimPc pc_;
};

}  // namespace hostile
