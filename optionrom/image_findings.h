// What the checks before a write find in an image, and the text each finding is asked
// about with: the program asks them one by one in the work window, romtool check lists
// them. One logic for both, over the facts each reads from the image its own way.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "optionrom/pci_data.h"

// What the checks go by.
struct ImageFacts {
    uint8_t byte_sum;         // of all the image's bytes, modulo 256
    uint16_t pci_pointer;     // the header's word at 18h
    PciDataState pci_state;   // of the structure it leads to, within the image
    PciData pci;              // for PCI_DATA_WHOLE
};

// The primary display adapter the PC's PCI BIOS reports; `known` false without one (or
// without a PCI BIOS).
struct CardIds {
    bool known;
    uint16_t vendor, device;
};

enum ImageFinding : uint8_t {
    FINDING_BYTE_SUM,          // the bytes do not sum to 0
    FINDING_PCI_PAST_END,      // the PCI data pointer leads past the image's end
    FINDING_PCI_CUT_OFF,       // the image ends inside the structure
    FINDING_PCI_NOT_X86,       // code for another processor or firmware
    FINDING_PCI_NOT_DISPLAY,   // for another class of device
    FINDING_NO_PCI_DATA,       // none, while the PC reports a PCI display controller
    FINDING_PCI_OTHER_CARD,    // another adapter's IDs
};

// The longest text, with its "\n"; every text fits the work window's 57 columns.
constexpr size_t FINDING_TEXT_BYTES = 64;

// Gives each finding, in the order they are asked, with its text (ending in "\n") to `ask`;
// one that returns false stops the rest, and then so does this. True when every finding
// was answered so that the write may go on (or there was none).
using FindingAsk = bool (*)(ImageFinding finding, const char* text, void* context);
bool image_findings(const ImageFacts& facts, const CardIds& card, FindingAsk ask, void* context);
