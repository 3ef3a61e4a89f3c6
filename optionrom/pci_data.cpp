// Decoding the PCI data structure, laid out as PCI firmware (revision 2.x and 3.0) has it.
#include "optionrom/pci_data.h"

#include <string.h>

namespace {

uint16_t word_at(const uint8_t (&b)[PCI_DATA_3_BYTES], uint16_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

PciDataState pci_data_parse(const uint8_t (&bytes)[PCI_DATA_3_BYTES], uint32_t available, PciData& data) {
    memset(&data, 0, sizeof data);
    if (available == 0) return PCI_DATA_PAST_END;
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
    if (data.revision_3()) {
        data.device_list_pointer = word_at(bytes, PCIR_DEVICE_LIST);
        data.max_runtime_units = word_at(bytes, PCIR_MAX_RUNTIME_LENGTH);
        if (length >= PCI_DATA_3_BYTES) {
            data.config_utility_pointer = word_at(bytes, PCIR_CONFIG_UTILITY);
            data.clp_entry_pointer = word_at(bytes, PCIR_CLP_ENTRY);
        }
    }
    return PCI_DATA_WHOLE;
}
