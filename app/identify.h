// Identifying the flash chip by its software-ID codes against the tables of known makers
// and devices.
#pragma once

#include <stdint.h>

struct IdName {
    uint8_t id;        // the byte the chip reports; 0 ends a table
    const char* name;  // display name
};

extern const IdName manufacturer_table[];
extern const IdName device_table[];
// The row of `table` that names `id`, or -1.
int16_t id_table_row(const IdName* table, uint8_t id);

extern int16_t manufacturer_index;  // row found, -1 until one is
extern int16_t device_index;

enum ChipIdentity : uint8_t {
    CHIP_IDENTIFIED,   // both codes are in the tables
    CHIP_UNKNOWN,      // no known chip answered
    CHIP_IN_ID_MODE,   // the chip still shows its codes after the exit: nothing may read
                       // or write the window as a BIOS
};
// Sets rom_segment, reads the codes in the three-write entry mode and, when its maker is
// not known, in the six-write mode; fills the two indices.
ChipIdentity identify_chip();
// True when the ROM window's first two bytes are the option-ROM signature 55 AA.
bool rom_window_has_signature();
