// The byte sum and the PCI identity of a loaded image.
#include "app/image_check.h"

#include "app/pci_bios.h"
#include "app/rom_save.h"
#include "optionrom/pci_data.h"
#include "textwin/window_output.h"

namespace {

// A finding already written: asked about; true when the answer lets the write go on.
bool write_anyway() {
    window_printf("Write it anyway? (y/n)");
    return ask_yes_no(ANSWER_NO) == 0;  // unattended, a check is never overridden
}

// The structure the header's pointer leads to, as far as the image holds it.
PciDataState image_pci_data(const LoadedImage& loaded, PciData& data) {
    uint16_t pointer = 0;
    pc::far_read(&pointer, pc::far_add_in_segment(loaded.image_buffer, PCI_DATA_POINTER), sizeof pointer);
    const uint32_t available = pointer < loaded.image_size ? loaded.image_size - pointer : 0;
    uint8_t bytes[PCI_DATA_MIN_BYTES] = {};
    const uint16_t copied = uint16_t(available < PCI_DATA_MIN_BYTES ? available : PCI_DATA_MIN_BYTES);
    pc::far_read(bytes, pc::far_add_in_segment(loaded.image_buffer, pointer), copied);
    return pci_data_parse(bytes, available, data);
}

}  // namespace

Result check_image(const LoadedImage& loaded) {
    if ((loaded.image_checksum & 0xFF) != 0) {
        window_printf("The image's bytes do not sum to 0: a PC will not start it.\n");
        if (!write_anyway()) return RESULT_CHECK_DECLINED;
    }
    PciData data;
    const PciDataState state = image_pci_data(loaded, data);
    if (state == PCI_DATA_CUT_OFF) {
        window_printf("The image's PCI data structure is cut off by its end.\n");
        return write_anyway() ? RESULT_PENDING : RESULT_CHECK_DECLINED;
    }
    if (state == PCI_DATA_NONE) return RESULT_PENDING;  // an ISA card's image
    if (data.code_type != PCI_CODE_TYPE_X86) {
        window_printf("The image's PCI data is for code type %02x, not x86.\n",
                      unsigned(data.code_type));
        if (!write_anyway()) return RESULT_CHECK_DECLINED;
    }
    PciFunction card;
    if (!pci_primary_display(card)) return RESULT_PENDING;
    if (data.vendor != card.vendor || data.device != card.device) {
        window_printf("This image is for PCI %04x:%04x, the card is %04x:%04x.\n", unsigned(data.vendor),
                      unsigned(data.device), unsigned(card.vendor), unsigned(card.device));
        if (!write_anyway()) return RESULT_CHECK_DECLINED;
    }
    return RESULT_PENDING;
}
