// A video BIOS shadowed into RAM, as many PCs set it up at start-up: the chipset maps RAM
// at C000 holding a copy of the card's ROM made at power-on, and routes reads (and, with
// the copy left writable, writes) to it instead of the card.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/sim/board/machine.h"
#include "pc/sim/host/config.h"

namespace sim {

class ShadowedWindow : public RomWindowDevice {
public:
    // `card` answers the window behind the copy; `mode` is Read or ReadWrite. The copy is
    // taken from the card as it reads now.
    ShadowedWindow(std::unique_ptr<RomWindowDevice> card, ShadowMode mode, const Machine& machine);

    uint8_t bus_read(uint16_t offset, Machine& machine) override;
    void bus_write(uint16_t offset, uint8_t value, Machine& machine) override;
    uint8_t inspect(uint16_t offset, const Machine& machine) const override;

    const std::vector<uint8_t>& copy() const { return copy_; }

private:
    std::unique_ptr<RomWindowDevice> card_;
    ShadowMode mode_;
    std::vector<uint8_t> copy_;
};

}  // namespace sim
