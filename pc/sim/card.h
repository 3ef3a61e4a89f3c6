// The video card's BIOS chip as the simulator keeps it: the card file (the chip's 131,072
// bytes, raw, as a hardware programmer reads them) and the plain ROM that shows its low
// 64 KB in the window at C000 and ignores writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sim/machine.h"

namespace sim {

constexpr uint32_t CARD_CHIP_BYTES = 131'072;

// Reads a card file; false with a complete message when it is missing, unreadable or not
// exactly the chip's size.
bool load_card_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes a whole card file (through a temporary beside it, so a failed write never leaves
// a half card under the name).
bool save_card_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

class PlainRom : public RomWindowDevice {
public:
    explicit PlainRom(std::vector<uint8_t> chip) : chip_(std::move(chip)) {}
    uint8_t bus_read(uint16_t offset, Machine&) override { return chip_[offset]; }
    void bus_write(uint16_t offset, uint8_t value, Machine& machine) override;
    uint8_t inspect(uint16_t offset, const Machine&) const override { return chip_[offset]; }

private:
    std::vector<uint8_t> chip_;
};

}  // namespace sim
