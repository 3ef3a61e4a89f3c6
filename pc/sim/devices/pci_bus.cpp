// The PCI bus of display controllers, mechanism 1 and the PCI BIOS over it.
#include "pc/sim/devices/pci_bus.h"

namespace sim {

namespace {

// The configuration header (type 0) as far as a video adapter's BIOS and its flasher read it.
constexpr uint8_t PCI_REG_ID = 0x00;                  // vendor, device
constexpr uint8_t PCI_REG_COMMAND = 0x04;             // command, status
constexpr uint8_t PCI_REG_REVISION_AND_CLASS = 0x08;  // revision, interface, sub-class, base class
constexpr uint8_t PCI_REG_SUBSYSTEM = 0x2C;           // subsystem vendor, subsystem
constexpr uint8_t PCI_REG_ROM_BAR = 0x30;
constexpr uint16_t PCI_COMMAND_IO_MEMORY = 0x0003;  // I/O and memory space decoding on
// The mask of command bits a write can change; together with PCI_COMMAND_IO_MEMORY it leaves bit 2
// as the one that starts out clear.
constexpr uint16_t PCI_COMMAND_WRITABLE = 0x0007;   // and bus mastering
// The 128 KB chip behind a 128 KB decoder: address bits 31-17, and the enable bit.
constexpr uint32_t PCI_ROM_BAR_WRITABLE = 0xFFFE0001;

constexpr uint32_t PCI_CONFIG_ENABLE = 0x80000000;  // CF8h bit 31: the next data access is a config cycle

// The PCI BIOS's function numbers and answers, as PCI BIOS 2.1 defines them.
constexpr uint8_t PCI_BIOS_PRESENT = 0x01;
constexpr uint8_t PCI_BIOS_FIND_DEVICE = 0x02;
constexpr uint8_t PCI_BIOS_FIND_CLASS = 0x03;
constexpr uint8_t PCI_BIOS_READ_BYTE = 0x08;
constexpr uint8_t PCI_BIOS_READ_WORD = 0x09;
constexpr uint8_t PCI_BIOS_READ_DWORD = 0x0A;
constexpr uint8_t PCI_BIOS_WRITE_BYTE = 0x0B;
constexpr uint8_t PCI_BIOS_WRITE_WORD = 0x0C;
constexpr uint8_t PCI_BIOS_WRITE_DWORD = 0x0D;
constexpr uint8_t PCI_SUCCESSFUL = 0x00;
constexpr uint8_t PCI_FUNCTION_NOT_SUPPORTED = 0x81;
constexpr uint8_t PCI_BAD_VENDOR_ID = 0x83;
constexpr uint8_t PCI_DEVICE_NOT_FOUND = 0x86;
constexpr uint8_t PCI_BAD_REGISTER_NUMBER = 0x87;
constexpr uint8_t PCI_MECHANISM_1 = 0x01;
constexpr uint16_t PCI_BIOS_VERSION = 0x0210;  // 2.10, in BCD
constexpr uint16_t PCI_SIGNATURE_LOW = 0x4350;   // EDX = "PCI " (20494350h)
constexpr uint16_t PCI_SIGNATURE_HIGH = 0x2049;

// Gives 0 to 15 for a digit in either case and -1 for any other character, the terminating zero
// included, so parsing stops at the end of a string.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly four digits and moves `text` past them only on success; on failure both `text` and
// `value` stay as they were. "1a2B" gives 0x1A2B.
bool parse_hex4(const char*& text, uint16_t& value) {
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) return false;
        v = uint16_t(v << 4 | d);
    }
    text += 4;
    value = v;
    return true;
}

// The adapter at `bdf`, or null: bus 0, function 0 of devices 1 on.
template <class Bus>
auto adapter_at(Bus& bus, uint16_t bdf) -> decltype(&bus.adapters[0]) {
    // Bits 15-8 hold the bus, 7-3 the device and 2-0 the function, so 0x0010 is device 2, function
    // 0.
    const uint8_t device = uint8_t(bdf >> 3 & 0x1F), function = uint8_t(bdf & 0x07);
    if ((bdf >> 8) != 0 || function != 0 || device < PCI_FIRST_DEVICE) return nullptr;
    const size_t index = size_t(device - PCI_FIRST_DEVICE);
    return index < bus.count ? &bus.adapters[index] : nullptr;
}

// Drops the enable bit and the register byte of the CF8h value: 0x80001030 gives 0x0010, device 2,
// with register 30h left for the caller to take.
uint16_t bdf_of_address(uint32_t address) { return uint16_t(address >> 8 & 0xFFFF); }

// The status goes to AH while AL is kept, and the carry flag tells failure from success; the other
// flags stay untouched.
void set_status(pc::Regs& regs, uint8_t status) {
    regs.ax = pc::Regs::pair(status, regs.al());
    if (status == PCI_SUCCESSFUL) regs.flags = uint16_t(regs.flags & ~pc::FLAG_CF);
    else regs.flags = uint16_t(regs.flags | pc::FLAG_CF);
}

// The index-th adapter that `matches`, as the BIOS searches: in bus and device order.
template <class Matches>
void find(const PciBus& bus, pc::Regs& regs, Matches matches) {
    // SI counts matches from 0, not adapters: if only the second and third adapters match, SI = 1
    // gives the third. BX changes only on a hit.
    uint16_t seen = 0;
    for (size_t i = 0; i < bus.count; ++i) {
        if (!matches(bus.adapters[i])) continue;
        if (seen++ == regs.si) {
            regs.bx = pci_adapter_bdf(i);
            set_status(regs, PCI_SUCCESSFUL);
            return;
        }
    }
    set_status(regs, PCI_DEVICE_NOT_FOUND);
}

// A configuration access through the BIOS: register DI, `bytes` wide, aligned to its width.
bool register_usable(const pc::Regs& regs, unsigned bytes) { return regs.di <= 0xFF && regs.di % bytes == 0; }

}  // namespace

// Reads "vvvv:dddd" through a copy of the pointer, so a failure leaves `text` and both outputs
// unchanged. PCI_NO_VENDOR is refused as a vendor.
bool parse_pci_ids(const char*& text, uint16_t& vendor, uint16_t& device) {
    const char* at = text;
    uint16_t v = 0, d = 0;
    if (!parse_hex4(at, v) || *at++ != ':' || !parse_hex4(at, d) || v == PCI_NO_VENDOR) return false;
    vendor = v, device = d, text = at;
    return true;
}

// Parses a comma-separated list of IDs, each with an optional "/vvvv:dddd" subsystem. An empty
// string or a trailing comma fails, since IDs must follow.
bool parse_pci_setting(const char* text, PciBus& bus) {
    PciBus parsed;
    for (;;) {
        // Checked before the next slot is taken: a list longer than the array fails as a whole
        // instead of being cut short.
        if (parsed.count == PCI_MAX_ADAPTERS) return false;
        PciAdapter& a = parsed.adapters[parsed.count++];
        if (!parse_pci_ids(text, a.vendor, a.device)) return false;
        if (*text == '/') {
            ++text;
            if (!parse_hex4(text, a.subsystem_vendor) || *text++ != ':' || !parse_hex4(text, a.subsystem)) return false;
        }
        a.command = PCI_COMMAND_IO_MEMORY;
        if (*text == '\0') break;
        if (*text++ != ',') return false;
    }
    // Reached only when the whole text parsed, so a bad setting leaves the old bus intact. A good
    // one replaces everything, the latched configuration address included.
    bus = parsed;
    return true;
}

uint16_t pci_adapter_bdf(size_t index) { return uint16_t((PCI_FIRST_DEVICE + index) << 3); }

// Returns the whole dword that holds `reg`, ignoring its low two bits; callers shift out the bytes
// they want. An absent adapter reads as all ones, which is how a bus scan recognises an empty
// slot.
uint32_t pci_config_read(const PciBus& bus, uint16_t bdf, uint8_t reg) {
    const PciAdapter* a = adapter_at(bus, bdf);
    if (a == nullptr) return 0xFFFFFFFF;
    switch (reg & 0xFC) {
    case PCI_REG_ID: return uint32_t(a->device) << 16 | a->vendor;
    case PCI_REG_COMMAND: return a->command;
    case PCI_REG_REVISION_AND_CLASS: return PCI_CLASS_VGA << 8;  // revision 0
    case PCI_REG_SUBSYSTEM: return uint32_t(a->subsystem) << 16 | a->subsystem_vendor;
    case PCI_REG_ROM_BAR: return a->rom_bar;
    default: return 0;  // single-function header type 0, no BARs, no interrupt
    }
}

// `value` must already sit in its byte lanes, and bit i of `byte_enables` lets byte i through:
// enables 0100b give the mask 0x00FF0000. Writes to an absent adapter or to other registers are
// dropped.
void pci_config_write(PciBus& bus, uint16_t bdf, uint8_t reg, uint32_t value, uint8_t byte_enables) {
    PciAdapter* a = adapter_at(bus, bdf);
    if (a == nullptr) return;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (byte_enables & (1 << i)) mask |= uint32_t(0xFF) << (8 * i);
    if ((reg & 0xFC) == PCI_REG_COMMAND) {
        const uint32_t writable = mask & PCI_COMMAND_WRITABLE;
        a->command = uint16_t((a->command & ~writable) | (value & writable));
    } else if ((reg & 0xFC) == PCI_REG_ROM_BAR) {
        // Size probing rests on the fixed low address bits: writing 0xFFFFFFFE reads back as
        // 0xFFFE0000, whose two's complement is 0x20000, 128 KB.
        const uint32_t writable = mask & PCI_ROM_BAR_WRITABLE;
        a->rom_bar = (a->rom_bar & ~writable) | (value & writable);
    }
}

// False means the access does not belong to this bus, and `value` is then untouched. The address
// port answers dword accesses only.
bool pci_port_read(PciBus& bus, uint16_t port, unsigned bytes, uint32_t& value) {
    if (port == PCI_CONFIG_ADDRESS_PORT && bytes == 4) {
        value = bus.config_address;
        return true;
    }
    // The access must lie wholly within the four data ports; a dword starting at the third one is
    // not taken.
    if (port < PCI_CONFIG_DATA_PORT || port + bytes > PCI_CONFIG_DATA_PORT + 4) return false;
    const unsigned shift = 8 * (port - PCI_CONFIG_DATA_PORT);
    const uint32_t all = (bus.config_address & PCI_CONFIG_ENABLE)
                             ? pci_config_read(bus, bdf_of_address(bus.config_address), uint8_t(bus.config_address))
                             : 0xFFFFFFFF;
    // The four-byte case stands apart because shifting a 32-bit value by 32 is undefined. A word
    // at offset 2 is shifted by 16 and masked with 0xFFFF.
    value = (all >> shift) & (bytes == 4 ? 0xFFFFFFFF : (uint32_t(1) << (8 * bytes)) - 1);
    return true;
}

bool pci_port_write(PciBus& bus, uint16_t port, uint32_t value, unsigned bytes) {
    if (port == PCI_CONFIG_ADDRESS_PORT && bytes == 4) {
        bus.config_address = value & 0x80FFFFFC;  // reserved bits and the type bits read as 0
        return true;
    }
    if (port < PCI_CONFIG_DATA_PORT || port + bytes > PCI_CONFIG_DATA_PORT + 4) return false;
    // With the enable bit clear the write is still claimed, but it reaches no adapter.
    if (!(bus.config_address & PCI_CONFIG_ENABLE)) return true;
    const unsigned offset = port - PCI_CONFIG_DATA_PORT;
    // The port's offset picks the lanes: a byte at offset 1 becomes value << 8 with enables 0010b.
    pci_config_write(bus, bdf_of_address(bus.config_address), uint8_t(bus.config_address), value << (8 * offset),
                     uint8_t(((1u << bytes) - 1) << offset));
    return true;
}

void pci_bios_service(PciBus& bus, pc::Regs& regs) {
    // Without adapters even the presence check fails, so callers find no PCI BIOS at all.
    if (bus.count == 0) {
        set_status(regs, PCI_FUNCTION_NOT_SUPPORTED);
        return;
    }
    const uint16_t bdf = regs.bx;
    // Keeps only the low byte of DI, so each access below first calls register_usable, which
    // rejects a DI above FFh.
    const uint8_t reg = uint8_t(regs.di);
    switch (regs.al()) {
    case PCI_BIOS_PRESENT:
        regs.ax = pc::Regs::pair(PCI_SUCCESSFUL, PCI_MECHANISM_1);
        regs.bx = PCI_BIOS_VERSION;
        regs.cx = pc::Regs::pair(regs.ch(), 0);  // CL: the last bus, 0
        regs.dx = PCI_SIGNATURE_LOW;
        regs.edx_high = PCI_SIGNATURE_HIGH;
        regs.flags = uint16_t(regs.flags & ~pc::FLAG_CF);
        return;
    case PCI_BIOS_FIND_DEVICE: {
        if (regs.dx == PCI_NO_VENDOR) return set_status(regs, PCI_BAD_VENDOR_ID);
        const uint16_t vendor = regs.dx, device = regs.cx;
        return find(bus, regs, [&](const PciAdapter& a) { return a.vendor == vendor && a.device == device; });
    }
    case PCI_BIOS_FIND_CLASS: {
        const uint32_t wanted = regs.ecx() & 0xFFFFFF;
        // The test gives the same answer for every adapter, so for the VGA class SI is directly
        // the adapter's index.
        return find(bus, regs, [&](const PciAdapter&) { return wanted == PCI_CLASS_VGA; });
    }
    case PCI_BIOS_READ_BYTE:
        if (!register_usable(regs, 1)) return set_status(regs, PCI_BAD_REGISTER_NUMBER);
        regs.cx = pc::Regs::pair(regs.ch(), uint8_t(pci_config_read(bus, bdf, reg) >> (8 * (reg & 3))));
        return set_status(regs, PCI_SUCCESSFUL);
    case PCI_BIOS_READ_WORD:
        if (!register_usable(regs, 2)) return set_status(regs, PCI_BAD_REGISTER_NUMBER);
        // DI is even by now, so bit 1 alone chooses the half: DI = 2Eh reads the dword at 2Ch and
        // returns its upper word.
        regs.cx = uint16_t(pci_config_read(bus, bdf, reg) >> (8 * (reg & 2)));
        return set_status(regs, PCI_SUCCESSFUL);
    case PCI_BIOS_READ_DWORD: {
        if (!register_usable(regs, 4)) return set_status(regs, PCI_BAD_REGISTER_NUMBER);
        const uint32_t value = pci_config_read(bus, bdf, reg);
        regs.cx = uint16_t(value), regs.ecx_high = uint16_t(value >> 16);
        return set_status(regs, PCI_SUCCESSFUL);
    }
    case PCI_BIOS_WRITE_BYTE:
    case PCI_BIOS_WRITE_WORD:
    case PCI_BIOS_WRITE_DWORD: {
        const unsigned bytes = regs.al() == PCI_BIOS_WRITE_BYTE ? 1 : regs.al() == PCI_BIOS_WRITE_WORD ? 2 : 4;
        if (!register_usable(regs, bytes)) return set_status(regs, PCI_BAD_REGISTER_NUMBER);
        const unsigned offset = reg & 3;
        // For byte and word writes ECX may hold unrelated upper bits; the byte enables keep them
        // out of the register. Success is reported even when the adapter is absent or the register
        // ignores writes.
        pci_config_write(bus, bdf, reg, regs.ecx() << (8 * offset), uint8_t(((1u << bytes) - 1) << offset));
        return set_status(regs, PCI_SUCCESSFUL);
    }
    default:
        return set_status(regs, PCI_FUNCTION_NOT_SUPPORTED);
    }
}

}  // namespace sim
