// The findings, in the order the write action asks them.
#include "optionrom/image_findings.h"

#include <stdio.h>

namespace {

struct Asker {
    FindingAsk ask;
    void* context;
    bool go_on(ImageFinding finding, const char* text) const { return ask(finding, text, context); }
};

}  // namespace

bool image_findings(const ImageFacts& facts, const CardIds& card, FindingAsk ask, void* context) {
    const Asker asker{ask, context};
    char text[FINDING_TEXT_BYTES];
    if (facts.byte_sum != 0 && !asker.go_on(FINDING_BYTE_SUM, "The image's bytes don't sum to 0: a PC will not start it.\n"))
        return false;
    switch (facts.pci_state) {
    case PCI_DATA_PAST_END:
        snprintf(text, sizeof text, "The image's PCI data pointer (%04x) points past its end.\n",
                 unsigned(facts.pci_pointer));
        return asker.go_on(FINDING_PCI_PAST_END, text);
    case PCI_DATA_CUT_OFF:
        return asker.go_on(FINDING_PCI_CUT_OFF, "The image's PCI data structure is cut off by its end.\n");
    case PCI_DATA_NONE:
        // An ISA card's image; on a PC whose PCI BIOS reports a display controller, the
        // card is a PCI one and its image would name it.
        if (!card.known) return true;
        snprintf(text, sizeof text, "The image has no PCI data; the card is PCI %04x:%04x.\n", unsigned(card.vendor),
                 unsigned(card.device));
        return asker.go_on(FINDING_NO_PCI_DATA, text);
    case PCI_DATA_WHOLE: break;
    }
    const PciData& data = facts.pci;
    if (data.code_type != PCI_CODE_TYPE_X86) {
        snprintf(text, sizeof text, "The image's PCI data is for code type %02x, not x86.\n", unsigned(data.code_type));
        if (!asker.go_on(FINDING_PCI_NOT_X86, text)) return false;
    }
    if (!data.display()) {
        snprintf(text, sizeof text, "The image's PCI data is for class %04x, not a display.\n",
                 unsigned(data.class_code >> 8));
        if (!asker.go_on(FINDING_PCI_NOT_DISPLAY, text)) return false;
    }
    if (card.known && (data.vendor != card.vendor || data.device != card.device)) {
        snprintf(text, sizeof text, "This image is for PCI %04x:%04x, the card is %04x:%04x.\n", unsigned(data.vendor),
                 unsigned(data.device), unsigned(card.vendor), unsigned(card.device));
        if (!asker.go_on(FINDING_PCI_OTHER_CARD, text)) return false;
    }
    return true;
}
