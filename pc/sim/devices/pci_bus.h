// The simulated PC's PCI bus: the display controllers TARNWICK_SIM_PCI puts on bus 0, their
// configuration space as configuration mechanism 1 (ports CF8h and CFCh-CFFh) and the PCI
// BIOS (INT 1Ah, AH = B1h) reach it, and the setting's grammar. Plain C++ over <stdint.h>,
// like the chip model, so that TWSIM.EXE answers the PCI BIOS in DOS with the same code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"

namespace sim {

// Bus 0, devices 1 to 31: device 0 is where a chipset keeps its host bridge.
constexpr uint8_t PCI_FIRST_DEVICE = 1;
constexpr size_t PCI_MAX_ADAPTERS = 31;

constexpr uint32_t PCI_CLASS_VGA = 0x030000;  // display controller, VGA-compatible
constexpr uint16_t PCI_NO_VENDOR = 0xFFFF;    // what a read of an absent function returns

struct PciAdapter {
    uint16_t vendor = 0, device = 0;
    uint16_t subsystem_vendor = 0, subsystem = 0;  // 0 when the setting gives none
    uint16_t command = 0;   // I/O and memory decoding as the PC's BIOS enabled them
    uint32_t rom_bar = 0;   // expansion ROM base address register: no address, disabled
};

// The adapters at power-on: the first is the primary one, whose BIOS sits at C000.
struct PciBus {
    size_t count = 0;  // 0: no PCI bus, and a BIOS that predates PCI
    PciAdapter adapters[PCI_MAX_ADAPTERS];
    uint32_t config_address = 0;  // mechanism 1's address register (CF8h)
};

// "VVVV:DDDD" (four hexadecimal digits each) at `text`: the IDs, and `text` moved past
// them; false when it does not begin so. Vendor FFFF is what an empty slot reads: refused.
bool parse_pci_ids(const char*& text, uint16_t& vendor, uint16_t& device);
// TARNWICK_SIM_PCI: "VVVV:DDDD[/SSSS:SSSS][,...]", vendor and device IDs and optional
// subsystem IDs per adapter. False for anything else, or more than PCI_MAX_ADAPTERS.
bool parse_pci_setting(const char* text, PciBus& bus);

// Bus, device and function in the PCI BIOS's form (BH bus, BL device << 3 | function),
// which a PC's BIOS also hands an option ROM's initialisation in AX.
uint16_t pci_adapter_bdf(size_t index);

// The configuration double word at `reg` (aligned down to 4) of `bdf`; all ones where no
// function answers.
uint32_t pci_config_read(const PciBus& bus, uint16_t bdf, uint8_t reg);
// Writes the bytes of `value` that `byte_enables` (bit n: byte n) selects; only the command
// register and the expansion ROM base address take them.
void pci_config_write(PciBus& bus, uint16_t bdf, uint8_t reg, uint32_t value, uint8_t byte_enables);

// Mechanism 1, an access of `bytes` (1, 2 or 4) at `port`. The address register answers
// double-word accesses at CF8h only; the data port answers any width at CFCh-CFFh. False
// when the access is not the bus's (a byte at CF8h-CFBh goes on to the ISA ports).
constexpr uint16_t PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr uint16_t PCI_CONFIG_DATA_PORT = 0xCFC;
bool pci_port_read(PciBus& bus, uint16_t port, unsigned bytes, uint32_t& value);
bool pci_port_write(PciBus& bus, uint16_t port, uint32_t value, unsigned bytes);

// INT 1Ah with AH = B1h: installation check, find device, find by class code, and the
// configuration reads and writes of a byte, a word and a double word. Without a bus every
// function is unknown (AH = 81h, carry set).
constexpr uint8_t PCI_BIOS_FUNCTIONS = 0xB1;
void pci_bios_service(PciBus& bus, pc::Regs& regs);

}  // namespace sim
