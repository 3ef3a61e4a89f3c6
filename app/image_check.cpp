// The checks of a loaded image, asked in the work window.
#include "app/image_check.h"

#include "app/rom_save.h"
#include "machine/pci_bios.h"
#include "optionrom/image_findings.h"
#include "optionrom/pci_data.h"
#include "textwin/window_output.h"

namespace {

// A finding written and asked about: true when the answer lets the write go on.
bool write_anyway(ImageFinding, const char* text, void*) {
    window_printf("%s", text);
    window_printf("Write it anyway? (y/n)");
    return ask_yes_no(ANSWER_NO) == 0;  // unattended, a check is never overridden
}

// The header's pointer and the structure it leads to, as far as the image holds it.
void image_facts(const LoadedImage& loaded, ImageFacts& facts) {
    facts.byte_sum = uint8_t(loaded.image_checksum & 0xFF);
    uint16_t pointer = 0;
    pc::far_read(&pointer, pc::far_add_in_segment(loaded.image_buffer, PCI_DATA_POINTER), sizeof pointer);
    facts.pci_pointer = pointer;
    const uint32_t available = pointer < loaded.image_size ? loaded.image_size - pointer : 0;
    uint8_t bytes[PCI_DATA_3_BYTES] = {};
    const uint16_t copied = uint16_t(available < PCI_DATA_3_BYTES ? available : PCI_DATA_3_BYTES);
    pc::far_read(bytes, pc::far_add_in_segment(loaded.image_buffer, pointer), copied);
    facts.pci_state = pci_data_parse(bytes, available, facts.pci);
}

}  // namespace

Result check_image(const LoadedImage& loaded) {
    ImageFacts facts;
    image_facts(loaded, facts);
    PciFunction primary;
    CardIds card{};
    if (pci_primary_display(primary)) card = CardIds{true, primary.vendor, primary.device};
    return image_findings(facts, card, write_anyway, nullptr) ? RESULT_PENDING : RESULT_CHECK_DECLINED;
}
