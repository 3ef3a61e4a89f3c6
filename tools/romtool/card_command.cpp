// romtool card: the PCI display controllers the PC's PCI BIOS reports, which one is the
// primary adapter, and whether the image in the ROM window at C000 carries its IDs. Asked
// through the seam: the PC ROMTOOL.EXE runs on, or the simulated PC of the Linux build.
#include <stdio.h>

#include "machine/pci_bios.h"
#include "pc/pc.h"
#include "tools/romtool/commands.h"

namespace romtool {

namespace {

constexpr uint16_t ROM_WINDOW_SEGMENT = 0xC000;
constexpr uint32_t ROM_WINDOW_BYTES = 0x10000;

constexpr uint16_t MAX_PER_CLASS = 32;
constexpr uint32_t ROM_BAR_ENABLE = 0x00000001;
constexpr uint32_t ROM_BAR_ADDRESS = 0xFFFFF800;

// The ROM window read one byte at a time, as the bus gives it.
class RomWindow final : public RomBytes {
public:
    uint32_t size() const override { return ROM_WINDOW_BYTES; }
    uint8_t at(uint32_t offset) const override { return pc::peek8(pc::far_ptr(ROM_WINDOW_SEGMENT, uint16_t(offset))); }
};

void print_function(const PciFunction& f) {
    const uint32_t class_code = uint32_t(pci_read8(f.address, PCI_REG_CLASS_CODE + 2)) << 16 |
                                uint32_t(pci_read8(f.address, PCI_REG_CLASS_CODE + 1)) << 8 |
                                pci_read8(f.address, PCI_REG_CLASS_CODE);
    const uint32_t bar = pci_read32(f.address, PCI_REG_ROM_BAR);
    printf("bus %u, device %u, function %u: PCI %04x:%04x, subsystem %04x:%04x\n", f.address >> 8,
           (f.address >> 3) & 0x1F, f.address & 7, f.vendor, f.device, pci_read16(f.address, PCI_REG_SUBSYSTEM_VENDOR),
           pci_read16(f.address, PCI_REG_SUBSYSTEM));
    printf("  class %06X (%s), expansion ROM BAR %08X (", class_code, class_code_name(class_code), bar);
    if (bar & ROM_BAR_ENABLE) printf("decoding at %08X)\n", bar & ROM_BAR_ADDRESS);
    else if ((bar & ROM_BAR_ADDRESS) != 0) printf("address %08X, not decoding)\n", bar & ROM_BAR_ADDRESS);
    else printf("no address, not decoding)\n");
}

}  // namespace

int card_report() {
    PciBiosAnswer answer;
    pci_bios_check(answer);
    if (!pci_bios_present()) {
        printf("no PCI BIOS: INT 1Ah AX=B101h returned with the carry %s, AH=%02X, EDX=%08X\n",
               answer.carry ? "set" : "clear", answer.status, answer.signature);
        printf("TARNWICK asks no question about the image's PCI identity on this PC\n");
        return ROMTOOL_EXIT_OK;
    }
    printf("PCI BIOS %x.%02x: mechanisms %s%s, last bus %u\n", answer.version >> 8, answer.version & 0xFF,
           answer.mechanisms & 1 ? "1" : "", answer.mechanisms & 2 ? " 2" : "", answer.last_bus);
    unsigned found = 0;
    // One search by class code for each kind of display controller.
    for (const CodeName& display_class : CLASS_NAMES) {
        PciFunction f;
        for (uint16_t index = 0; index < MAX_PER_CLASS && pci_find_class(display_class.code, index, f); ++index, ++found)
            print_function(f);
    }
    PciFunction primary;
    if (found == 0 || !pci_primary_display(primary)) {
        printf("no VGA-compatible display controller: TARNWICK asks no identity question\n");
        return ROMTOOL_EXIT_OK;
    }
    printf("primary: bus %u, device %u, function %u, PCI %04x:%04x (the first VGA-compatible one)\n", primary.address >> 8,
           (primary.address >> 3) & 0x1F, primary.address & 7, primary.vendor, primary.device);

    const RomWindow window;
    RomImage images[ROM_MAX_IMAGES];
    images_in(window, images);
    const RomImage& image = images[0];
    if (!image.signature) {
        printf("C000: no option ROM (it begins %02X %02X)\n", window.at(0), window.at(1));
        return ROMTOOL_EXIT_REFUSED;
    }
    if (!image.has_pci()) {
        printf("C000: an option ROM of %u bytes %s\n", image.length(),
               image.pci_state == PCI_DATA_CUT_OFF ? "whose PCI data structure is cut off" : "without a PCI data structure");
        return ROMTOOL_EXIT_REFUSED;
    }
    const bool same = image.pci.vendor == primary.vendor && image.pci.device == primary.device;
    printf("C000: an option ROM of %u bytes for PCI %04x:%04x: %s\n", image.length(), image.pci.vendor,
           image.pci.device, same ? "the primary adapter's IDs" : "not the primary adapter's IDs");
    return same ? ROMTOOL_EXIT_OK : ROMTOOL_EXIT_REFUSED;
}

}  // namespace romtool
