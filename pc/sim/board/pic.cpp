// The 8259A's command port as the PC's BIOS programs it.
#include "pc/sim/board/pic.h"

namespace sim {

namespace {
constexpr uint8_t PIC_OCW3 = 0x08;           // bits 4-3 = 01 mark operation command word 3
constexpr uint8_t PIC_OCW3_MASK = 0x18;
constexpr uint8_t PIC_OCW3_READ_REGISTER = 0x02;  // RR: the next bit chooses the register
constexpr uint8_t PIC_OCW3_READ_IN_SERVICE = 0x01;
}  // namespace

// The BIOS leaves the request register selected. The machine runs the tick service at
// once when it takes IRQ 0, so nothing is ever seen in service.
uint8_t Pic8259::read_command() const { return read_in_service_ ? 0x00 : requests_; }

void Pic8259::write_command(uint8_t value) {
    if ((value & PIC_OCW3_MASK) == PIC_OCW3 && (value & PIC_OCW3_READ_REGISTER))
        read_in_service_ = (value & PIC_OCW3_READ_IN_SERVICE) != 0;
}

}  // namespace sim
