// The video card's flash chip on the simulated bus: the chip core (flash_chip.h) behind the
// ROM window at C000, which shows the chip's low 64 KB, its timers run against the machine's
// virtual time, its events in the trace, and its array and non-volatile state written
// through to the card file and CARD.state as each internal write completes; a write the
// host refuses ends the run (SIM_EXIT_FILE_FAILED).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pc/sim/board/machine.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_chip.h"

namespace sim {

class FlashCard : public RomWindowDevice {
public:
    // A card held in memory only (tests, benchmarks); `bytes` is the whole chip.
    FlashCard(const ChipRow& row, const ChipFault& fault, std::vector<uint8_t> bytes, const FlashNonVolatile& state,
              ChipTimingMode timing = ChipTimingMode::Typical);
    // The card file at `path`, locked against other runs, and its state beside it (made
    // with the row's shipment state when missing; a state file that cannot be made ends the
    // run with SIM_EXIT_FILE_FAILED). Null, with a complete message in `error`, when either
    // is refused.
    static std::unique_ptr<FlashCard> open(const ChipRow& row, const ChipFault& fault, const std::string& path,
                                           std::string& error, ChipTimingMode timing = ChipTimingMode::Typical);
    ~FlashCard() override;
    FlashCard(const FlashCard&) = delete;
    FlashCard& operator=(const FlashCard&) = delete;

    uint8_t bus_read(uint16_t offset, Machine& machine) override;
    void bus_write(uint16_t offset, uint8_t value, Machine& machine) override;
    uint8_t inspect(uint16_t offset, const Machine& machine) const override;
    const char* why_code_unreadable(Machine& machine) override;
    uint64_t window_changes() const override { return window_changes_; }

    // Lets the chip's timers catch up with the machine's virtual time: a write that has
    // ended by now reaches the card file, and a change of the chip's ID mode its state file.
    // The host does this as the process ends.
    void settle(Machine& machine);

    const FlashChip& chip() const { return chip_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    static void on_event(const FlashEvent& event, void* context);
    void trace_event(const FlashEvent& event);
    void write_through(const FlashEvent& event);
    [[noreturn]] void power_cut(const FlashEvent& event);
    void write_state();
    [[noreturn]] void end_on_write_failure(const std::string& message);

    std::vector<uint8_t> bytes_;
    FlatFlashArray cells_;  // bytes_, as the chip reaches them
    FlashChip chip_;
    int card_fd_ = -1;  // open for update, and locked, while the card is in the machine
    std::string card_path_;
    std::string state_path_;
    bool id_mode_in_state_ = false;  // what the state file says of the ID mode
    Machine* machine_ = nullptr;  // the machine of the access in progress, for the trace
    uint64_t window_changes_ = 0;  // internal writes that reached the window's 64 KB
};

}  // namespace sim
