// The PCI BIOS (INT 1Ah, AH = B1h) as a real-mode program asks it: whether the PC has one,
// the display controllers it finds by class code, and their configuration registers. A
// PC whose BIOS predates PCI leaves the carry set, which reads as no PCI BIOS.
#pragma once

#include <stdint.h>

constexpr uint32_t PCI_CLASS_DISPLAY_VGA = 0x030000;  // display controller, VGA-compatible
constexpr uint8_t PCI_REG_VENDOR = 0x00;
constexpr uint8_t PCI_REG_DEVICE = 0x02;
constexpr uint8_t PCI_REG_CLASS_CODE = 0x09;  // 09h-0Bh: interface, sub-class, base class
constexpr uint8_t PCI_REG_SUBSYSTEM_VENDOR = 0x2C;
constexpr uint8_t PCI_REG_SUBSYSTEM = 0x2E;
constexpr uint8_t PCI_REG_ROM_BAR = 0x30;

// Bus in the high byte, device << 3 | function in the low byte, as the BIOS gives them.
using PciAddress = uint16_t;

struct PciFunction {
    PciAddress address;
    uint16_t vendor, device;
};

// What the installation check (B101h) answered.
struct PciBiosAnswer {
    bool carry;
    uint8_t status;      // AH: 0 when present
    uint8_t mechanisms;  // AL: bit 0 configuration mechanism 1, bit 1 mechanism 2
    uint16_t version;    // BX: major and minor, in BCD
    uint8_t last_bus;    // CL
    uint32_t signature;  // EDX: "PCI " when present
};
void pci_bios_check(PciBiosAnswer& answer);
// True when a PCI BIOS answers its installation check ("PCI " in EDX).
bool pci_bios_present();
// The `index`-th function of `class_code` the BIOS finds, in its search order; false when
// there is none (or no PCI BIOS).
bool pci_find_class(uint32_t class_code, uint16_t index, PciFunction& found);
uint8_t pci_read8(PciAddress address, uint8_t reg);
uint16_t pci_read16(PciAddress address, uint8_t reg);
uint32_t pci_read32(PciAddress address, uint8_t reg);

// The primary display adapter: the first VGA-compatible display controller the BIOS finds,
// which is the one a PC's BIOS starts at C000. False when there is no PCI BIOS or none.
bool pci_primary_display(PciFunction& primary);
