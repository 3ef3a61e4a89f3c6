// INT 1Ah: the time-of-day tick count, and the PCI BIOS's functions (AH = B1h) over the
// simulated PCI bus.
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/pci_bus.h"

namespace sim {

void time_of_day_service(Machine& m, pc::Regs& regs) {
    if (regs.ah() == PCI_BIOS_FUNCTIONS) {
        pci_bios_service(m.pci(), regs);
    } else if (regs.ah() == 0x00) {  // read the tick count; reading clears the rollover flag
        const uint32_t ticks = m.load<uint32_t>(BDA_ADDR(timer_ticks));
        regs.cx = uint16_t(ticks >> 16);
        regs.dx = uint16_t(ticks);
        regs.ax = m.load<uint8_t>(BDA_ADDR(timer_rollover));
        m.store<uint8_t>(BDA_ADDR(timer_rollover), 0);
        regs.flags &= uint16_t(~pc::FLAG_CF);
    }
}

}  // namespace sim
