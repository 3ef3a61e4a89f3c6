// The Intel 8259A programmable interrupt controller as the PC's BIOS leaves the master one:
// the request register, the mask register and which of request or in-service register a
// read of the command port returns. Only IRQ 0, the timer, is ever raised. No ports, no
// time: the machine maps it on ports 20h and 21h and takes what it requests.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint8_t PIC_IRQ0 = 0x01;

class Pic8259 {
public:
    // An edge on IRQ 0. The 8259 holds one request per line: edges that come while one
    // is pending are lost.
    void request_irq0() { requests_ |= PIC_IRQ0; }
    bool irq0_requested() const { return (requests_ & PIC_IRQ0) != 0; }
    // The CPU takes the request.
    void acknowledge_irq0() { requests_ = uint8_t(requests_ & ~PIC_IRQ0); }

    uint8_t read_command() const;      // port 20h
    void write_command(uint8_t value);  // port 20h: OCW3 chooses what reads give
    uint8_t read_data() const { return mask_; }      // port 21h: the mask
    void write_data(uint8_t value) { mask_ = value; }

private:
    uint8_t requests_ = 0;
    bool read_in_service_ = false;  // OCW3: which register port 20h reads
    uint8_t mask_ = 0xB8;           // IMR as a BIOS leaves it: timer, keyboard, cascade, floppy open
};

}  // namespace sim
