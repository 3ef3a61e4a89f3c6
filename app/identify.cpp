// Chip identification.
#include "app/identify.h"

#include "flash/protocol.h"
#include "machine/hardware.h"
#include "optionrom/header.h"

const IdName manufacturer_table[] = {{0xBF, "SST"}, {0xDA, "Winbond"}, {0x1F, "ATMEL"}, {0x00, ""}};
const IdName device_table[] = {{0x07, "29EE010"}, {0xC1, "29EE011"}, {0xD5, "AT29C010A"}, {0x00, ""}};

int16_t manufacturer_index = -1;
int16_t device_index = -1;

// The end row is reached before a code of 0 could be compared, so 0 never matches.
int16_t id_table_row(const IdName* table, uint8_t id) {
    for (int16_t row = 0; table[row].id != 0; ++row)
        if (table[row].id == id) return row;
    return -1;
}

ChipIdentity identify_chip() {
    rom_segment = 0xC000;
    const int16_t modes[] = {FLASH_ID_MODE_3BYTE, FLASH_ID_MODE_6BYTE};
    uint8_t manufacturer = 0, device = 0;
    for (int16_t mode : modes) {
        const FlashIdRead read = flash_read_id(mode, manufacturer, device);
        if (read == FLASH_ID_STILL_SHOWN) return CHIP_IN_ID_MODE;
        const int16_t row = id_table_row(manufacturer_table, manufacturer);
        if (row >= 0) {
            // A maker's code at offset 0 before the entry and after the exit alike is a chip
            // that was left in ID mode and did not leave it: a video BIOS begins 55 AA.
            if (read == FLASH_ID_UNANSWERED) return CHIP_IN_ID_MODE;
            manufacturer_index = row;
            break;
        }
    }
    if (manufacturer_index >= 0) {
        const int16_t row = id_table_row(device_table, device);
        if (row >= 0) device_index = row;
    }
    return manufacturer_index >= 0 && device_index >= 0 ? CHIP_IDENTIFIED : CHIP_UNKNOWN;
}

bool rom_window_has_signature() { return rom_read(0) == ROM_SIGNATURE_0 && rom_read(1) == ROM_SIGNATURE_1; }
