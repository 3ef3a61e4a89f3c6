// Decoding the PCI data structure, laid out as PCI firmware (revision 2.x and 3.0) has it.
#include "app/pci_data.h"

#include <string.h>

namespace {

constexpr uint16_t PCIR_VENDOR = 0x04;
constexpr uint16_t PCIR_DEVICE = 0x06;
constexpr uint16_t PCIR_LENGTH = 0x0A;
constexpr uint16_t PCIR_REVISION = 0x0C;
constexpr uint16_t PCIR_CLASS_CODE = 0x0D;  // three bytes: interface, sub-class, base class
constexpr uint16_t PCIR_IMAGE_LENGTH = 0x10;
constexpr uint16_t PCIR_CODE_REVISION = 0x12;
constexpr uint16_t PCIR_CODE_TYPE = 0x14;
constexpr uint16_t PCIR_INDICATOR = 0x15;
constexpr uint8_t PCIR_LAST_IMAGE = 0x80;
constexpr uint16_t PCIR_SIGNATURE_BYTES = 4;
constexpr char PCIR_SIGNATURE[] = "PCIR";

uint16_t word_at(const uint8_t (&b)[PCI_DATA_MIN_BYTES], uint16_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

PciDataState pci_data_parse(const uint8_t (&bytes)[PCI_DATA_MIN_BYTES], uint32_t available, PciData& data) {
    memset(&data, 0, sizeof data);
    if (available < PCIR_SIGNATURE_BYTES || memcmp(bytes, PCIR_SIGNATURE, PCIR_SIGNATURE_BYTES) != 0)
        return PCI_DATA_NONE;
    if (available < PCI_DATA_MIN_BYTES) return PCI_DATA_CUT_OFF;
    const uint16_t length = word_at(bytes, PCIR_LENGTH);
    if (length > available) return PCI_DATA_CUT_OFF;
    data.vendor = word_at(bytes, PCIR_VENDOR);
    data.device = word_at(bytes, PCIR_DEVICE);
    data.structure_length = length;
    data.structure_revision = bytes[PCIR_REVISION];
    data.class_code = uint32_t(bytes[PCIR_CLASS_CODE + 2]) << 16 | uint32_t(bytes[PCIR_CLASS_CODE + 1]) << 8 |
                      bytes[PCIR_CLASS_CODE];
    data.image_units = word_at(bytes, PCIR_IMAGE_LENGTH);
    data.code_revision = word_at(bytes, PCIR_CODE_REVISION);
    data.code_type = bytes[PCIR_CODE_TYPE];
    data.last_image = (bytes[PCIR_INDICATOR] & PCIR_LAST_IMAGE) != 0;
    return PCI_DATA_WHOLE;
}
