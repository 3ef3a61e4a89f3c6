// The PCI data structure of an option-ROM image: the header's word at offset 18h points to
// it, and it names the adapter the image is for (vendor and device IDs), the kind of code,
// and the image's length in the chain of images a PCI expansion ROM may hold. Read from
// bytes the caller copies out, so that the write action (its far buffer), romtool (a file)
// and the image builder (which writes it) share one layout.
#pragma once

#include <stdint.h>

constexpr uint16_t PCI_DATA_POINTER = 0x18;    // in the image header: the structure's offset
constexpr uint16_t PCI_DATA_MIN_BYTES = 0x18;  // the fields up to the indicator and its reserved word
constexpr uint16_t PCI_DATA_3_BYTES = 0x1C;    // revision 3 (PCI firmware 3.0): two more pointers
constexpr uint8_t PCI_CODE_TYPE_X86 = 0x00;    // x86 PC-AT: what a PC's BIOS starts
constexpr uint8_t PCI_CODE_TYPE_EFI = 0x03;    // an EFI driver: offset 2 is a 16-bit size
constexpr uint8_t PCI_BASE_CLASS_DISPLAY = 0x03;
constexpr uint8_t PCI_DATA_REVISION_3 = 3;

// The structure's fields, as offsets from its signature; words are little-endian.
constexpr uint16_t PCIR_VENDOR = 0x04;
constexpr uint16_t PCIR_DEVICE = 0x06;
constexpr uint16_t PCIR_DEVICE_LIST = 0x08;   // revision 3: more device IDs (before it: VPD)
constexpr uint16_t PCIR_LENGTH = 0x0A;
constexpr uint16_t PCIR_REVISION = 0x0C;
constexpr uint16_t PCIR_CLASS_CODE = 0x0D;  // three bytes: interface, sub-class, base class
constexpr uint16_t PCIR_IMAGE_LENGTH = 0x10;
constexpr uint16_t PCIR_CODE_REVISION = 0x12;
constexpr uint16_t PCIR_CODE_TYPE = 0x14;
constexpr uint16_t PCIR_INDICATOR = 0x15;
constexpr uint16_t PCIR_MAX_RUNTIME_LENGTH = 0x16;  // revision 3: 512-byte units kept after init
constexpr uint16_t PCIR_CONFIG_UTILITY = 0x18;      // revision 3: configuration utility code header
constexpr uint16_t PCIR_CLP_ENTRY = 0x1A;           // revision 3: DMTF CLP entry point
constexpr uint8_t PCIR_LAST_IMAGE = 0x80;
constexpr uint16_t PCIR_SIGNATURE_BYTES = 4;
constexpr char PCIR_SIGNATURE[] = "PCIR";

enum PciDataState : uint8_t {
    PCI_DATA_NONE,      // the pointer leads to no "PCIR" within the image
    PCI_DATA_PAST_END,  // the pointer leads to the image's end or past it
    PCI_DATA_CUT_OFF,   // "PCIR" is there, but the image ends inside the structure
    PCI_DATA_WHOLE,
};

struct PciData {
    uint16_t vendor, device;
    uint16_t structure_length;  // in bytes, from the signature on
    uint8_t structure_revision;
    uint32_t class_code;        // base class, sub-class, programming interface
    uint16_t image_units;       // the image's length in 512-byte units
    uint16_t code_revision;
    uint8_t code_type;
    bool last_image;            // the indicator's bit 7: no image follows this one
    // Revision 3's fields (zero before it), the pointers from the structure's start, the
    // two last only where its length holds them.
    uint16_t device_list_pointer;     // 0: none
    uint16_t max_runtime_units;       // what stays in memory after the initialisation
    uint16_t config_utility_pointer;  // 0: none
    uint16_t clp_entry_pointer;       // 0: none
    bool revision_3() const { return structure_revision >= PCI_DATA_REVISION_3; }
    bool display() const { return (class_code >> 16) == PCI_BASE_CLASS_DISPLAY; }
};

// The structure from the bytes at its offset: `available` is how many the image holds from
// there to its end, of which the first PCI_DATA_3_BYTES (or as many as there are) are in
// `bytes`. `data` is filled for PCI_DATA_WHOLE and zeroed otherwise.
PciDataState pci_data_parse(const uint8_t (&bytes)[PCI_DATA_3_BYTES], uint32_t available, PciData& data);
