// PCI BIOS calls through the seam's software interrupt.
#include "machine/pci_bios.h"

#include "pc/pc.h"

namespace {

constexpr uint8_t INT_PCI_BIOS = 0x1A;
constexpr uint8_t PCI_BIOS_FUNCTIONS = 0xB1;
constexpr uint8_t PCI_BIOS_PRESENT = 0x01;
constexpr uint8_t PCI_BIOS_FIND_CLASS = 0x03;
constexpr uint8_t PCI_BIOS_READ_BYTE = 0x08;
constexpr uint8_t PCI_BIOS_READ_WORD = 0x09;
constexpr uint8_t PCI_BIOS_READ_DWORD = 0x0A;
constexpr uint8_t PCI_SUCCESSFUL = 0x00;
constexpr uint32_t PCI_SIGNATURE = 0x20494350;  // "PCI " in EDX

// A call succeeded when the carry is clear and AH says so.
bool pci_call(uint8_t function, pc::Regs& regs) {
    regs.ax = pc::Regs::pair(PCI_BIOS_FUNCTIONS, function);
    regs.flags = pc::FLAG_CF;
    pc::intcall(INT_PCI_BIOS, regs, regs);
    return !regs.carry() && regs.ah() == PCI_SUCCESSFUL;
}

pc::Regs config_read(uint8_t function, PciAddress address, uint8_t reg) {
    pc::Regs regs;
    regs.bx = address;
    regs.di = reg;
    // A BIOS that cannot read the register leaves no value: all ones, as an absent function reads.
    if (!pci_call(function, regs)) regs.cx = regs.ecx_high = 0xFFFF;
    return regs;
}

}  // namespace

void pci_bios_check(PciBiosAnswer& answer) {
    pc::Regs regs;
    pci_call(PCI_BIOS_PRESENT, regs);
    answer.carry = regs.carry();
    answer.status = regs.ah();
    answer.mechanisms = regs.al();
    answer.version = regs.bx;
    answer.last_bus = regs.cl();
    answer.signature = regs.edx();
}

bool pci_bios_present() {
    PciBiosAnswer answer;
    pci_bios_check(answer);
    return !answer.carry && answer.status == PCI_SUCCESSFUL && answer.signature == PCI_SIGNATURE;
}

bool pci_find_class(uint32_t class_code, uint16_t index, PciFunction& found) {
    pc::Regs regs;
    regs.cx = uint16_t(class_code);
    regs.ecx_high = uint16_t(class_code >> 16);
    regs.si = index;
    if (!pci_call(PCI_BIOS_FIND_CLASS, regs)) return false;
    found.address = regs.bx;
    found.vendor = pci_read16(found.address, PCI_REG_VENDOR);
    found.device = pci_read16(found.address, PCI_REG_DEVICE);
    return true;
}

uint8_t pci_read8(PciAddress address, uint8_t reg) { return config_read(PCI_BIOS_READ_BYTE, address, reg).cl(); }

uint16_t pci_read16(PciAddress address, uint8_t reg) { return config_read(PCI_BIOS_READ_WORD, address, reg).cx; }

uint32_t pci_read32(PciAddress address, uint8_t reg) { return config_read(PCI_BIOS_READ_DWORD, address, reg).ecx(); }

bool pci_primary_display(PciFunction& primary) {
    return pci_bios_present() && pci_find_class(PCI_CLASS_DISPLAY_VGA, 0, primary);
}
