// The shadowed ROM window.
#include "pc/sim/board/shadow.h"

namespace sim {

ShadowedWindow::ShadowedWindow(std::unique_ptr<RomWindowDevice> card, ShadowMode mode, const Machine& machine)
    : card_(std::move(card)), mode_(mode), copy_(ROM_WINDOW_BYTES) {
    // The copy is filled through inspect, which gets the machine as const, not through bus_read.
    for (uint32_t offset = 0; offset < ROM_WINDOW_BYTES; ++offset)
        copy_[offset] = card_->inspect(uint16_t(offset), machine);
}

uint8_t ShadowedWindow::bus_read(uint16_t offset, Machine&) { return copy_[offset]; }

void ShadowedWindow::bus_write(uint16_t offset, uint8_t value, Machine& machine) {
    // In Read mode the card still gets the write, but copy_ keeps its bytes, so a later read does
    // not show it.
    if (mode_ == ShadowMode::Read) {
        card_->bus_write(offset, value, machine);
        return;
    }
    // Traced before the store, while copy_ still holds the old byte; rewriting the same value logs
    // nothing.
    if (copy_[offset] != value)
        machine.trace().event(machine.now_ns(), "shadow write %04X <- %02X (was %02X)", offset, value, copy_[offset]);
    copy_[offset] = value;
}

uint8_t ShadowedWindow::inspect(uint16_t offset, const Machine&) const { return copy_[offset]; }

}  // namespace sim
