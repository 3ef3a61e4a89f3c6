// TWSIM.EXE's PCI bus: with TARNWICK_SIM_PCI set in the DOS environment (the simulator's
// grammar, "VVVV:DDDD[/SSSS:SSSS][,...]"), the program's PCI BIOS calls (INT 1Ah, AH = B1h)
// are answered by the simulator's PCI bus model for those display controllers, as on a PC
// whose BIOS knows them; unset, they reach the PC's own BIOS (DOSBox has no PCI BIOS).
//
// pc::intcall is linked with `--wrap` (cmake/dos.cmake), as the ROM window is in
// emulated_card.cpp: every other software interrupt goes on to the real one, a key read
// noted in the card's trace on the way (emulated_card.h).
#include <stdio.h>
#include <stdlib.h>

#include "pc/pc.h"
#include "pc/sim/devices/pci_bus.h"
#include "pc/sim/host/exit_codes.h"
#include "tools/twsim/emulated_card.h"

namespace {

constexpr uint8_t TWSIM_INT_PCI_BIOS = 0x1A;
constexpr uint8_t TWSIM_INT_KEYBOARD = 0x16;
constexpr uint8_t TWSIM_KEYBOARD_READ = 0x00;
constexpr uint8_t TWSIM_KEYBOARD_READ_EXTENDED = 0x10;

struct EmulatedPci {
    bool wanted;
    sim::PciBus bus;
};

EmulatedPci open_pci() {
    EmulatedPci pci{};
    const char* setting = getenv("TARNWICK_SIM_PCI");
    if (setting == nullptr || setting[0] == '\0') return pci;
    if (!sim::parse_pci_setting(setting, pci.bus)) {
        fprintf(stderr, "twsim: TARNWICK_SIM_PCI must be VVVV:DDDD[/SSSS:SSSS][,...], not %s\n", setting);
        exit(sim::SIM_EXIT_BAD_SETTING);
    }
    pci.wanted = true;
    return pci;
}

EmulatedPci& the_pci() {
    static EmulatedPci pci = open_pci();
    return pci;
}

}  // namespace

extern "C" {

void __real_intcall(uint8_t number, const pc::Regs& in, pc::Regs& out);

void __wrap_intcall(uint8_t number, const pc::Regs& in, pc::Regs& out) {
    if (number == TWSIM_INT_PCI_BIOS && in.ah() == sim::PCI_BIOS_FUNCTIONS && the_pci().wanted) {
        pc::Regs regs = in;
        sim::pci_bios_service(the_pci().bus, regs);
        out = regs;
        return;
    }
    if (number == TWSIM_INT_KEYBOARD && (in.ah() == TWSIM_KEYBOARD_READ || in.ah() == TWSIM_KEYBOARD_READ_EXTENDED))
        card_trace_key_read();
    __real_intcall(number, in, out);
}

}  // extern "C"
