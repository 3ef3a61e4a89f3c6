// The chip rows and the fault variants.
//
// Sources: the makers' datasheets (SST 29EE010 and its 29EE512/29EE020 siblings, Winbond
// W29EE011 revision A12 and W29EE512, Atmel AT29C010A with its AT29BV010A and AT28C010
// siblings) and the ID codes that flashrom's chip table gives for the same parts. A value
// the reachable datasheet text does not state is marked "assumed".
#include "pc/sim/chip_table.h"

#include <stdlib.h>
#include <string.h>

namespace sim {

namespace {
constexpr uint32_t CHIP_BYTES = 131'072;  // 1 Mbit, 1024 pages of 128 bytes
constexpr uint32_t PAGE_BYTES = 128;
constexpr uint64_t NS_PER_US = 1'000;
}  // namespace

const ChipRow CHIP_ROWS[] = {
    {
        .name = "sst29ee010",
        .part = "SST 29EE010",
        .size_bytes = CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0xBF,
        .device_id = 0x07,
        .id_entry_3write = true,
        .id_entry_6write = true,
        .byte_load_timeout_max_us = 200,  // TBLCO (assumed; TBLC is 100 us)
        .page_write_typical_us = 5'000,   // "Page-Write Cycle: 5 ms (typical)"
        .page_write_max_us = 10'000,      // TWC (assumed)
        .has_chip_erase = true,
        .chip_erase_typical_us = 20'000,  // one figure given (assumed), used as both
        .chip_erase_max_us = 20'000,
        // "The first time the three-byte SDP command is given, the device becomes SDP
        // enabled": it leaves the factory unprotected.
        .sdp_at_shipment = false,
        .sdp_takes_effect = SdpTakesEffect::AtCommand,
        .unloaded_bytes = UnloadedBytes::KeepOld,  // not stated; a choice of this row
        .boot_block_bytes = 0,
    },
    {
        .name = "w29ee011",
        .part = "Winbond W29EE011",
        .size_bytes = CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0xDA,
        .device_id = 0xC1,
        // The datasheet gives only the six-write entry; later steppings also answer the
        // JEDEC three-write one (flashrom's note). This row is the early stepping.
        .id_entry_3write = false,
        .id_entry_6write = true,
        .byte_load_timeout_max_us = 300,  // TBLCO; TBLC is 200 us
        .page_write_typical_us = 5'000,   // assumed
        .page_write_max_us = 10'000,      // "Page program cycle: 10 mS (max.)"
        .has_chip_erase = true,
        .chip_erase_typical_us = 50'000,  // "Fast chip-erase operation: 50 mS"
        .chip_erase_max_us = 50'000,
        .sdp_at_shipment = false,  // "optional software-protected data write"
        .sdp_takes_effect = SdpTakesEffect::AtCommand,
        .unloaded_bytes = UnloadedBytes::Erased,  // "Any byte that is not loaded will be erased to FFh"
        .boot_block_bytes = 0,
    },
    {
        .name = "at29c010a",
        .part = "Atmel AT29C010A",
        .size_bytes = CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0x1F,
        .device_id = 0xD5,
        .id_entry_3write = true,
        .id_entry_6write = false,
        .byte_load_timeout_max_us = 150,  // tBLC maximum (as the AT28C010; assumed here)
        // "Fast Sector Program Cycle Time - 10 ms" is the only figure: typical taken as it.
        .page_write_typical_us = 10'000,
        .page_write_max_us = 10'000,
        .has_chip_erase = true,  // the optional chip erase
        .chip_erase_typical_us = 20'000,  // assumed
        .chip_erase_max_us = 20'000,
        .sdp_at_shipment = false,  // assumed
        .sdp_takes_effect = SdpTakesEffect::AtCycleEnd,
        .unloaded_bytes = UnloadedBytes::Indeterminate,  // "will be indeterminate"
        .boot_block_bytes = 8'192,  // "Two 8 KB Boot Blocks with Lockout"
    },
    {
        .name = "rom",
        .part = "mask ROM",
        .size_bytes = CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = false,
        .manufacturer_id = 0,
        .device_id = 0,
        .id_entry_3write = false,
        .id_entry_6write = false,
        .byte_load_timeout_max_us = 0,
        .page_write_typical_us = 0,
        .page_write_max_us = 0,
        .has_chip_erase = false,
        .chip_erase_typical_us = 0,
        .chip_erase_max_us = 0,
        .sdp_at_shipment = false,
        .sdp_takes_effect = SdpTakesEffect::AtCommand,
        .unloaded_bytes = UnloadedBytes::KeepOld,
        .boot_block_bytes = 0,
    },
};

const uint32_t CHIP_ROW_COUNT = sizeof CHIP_ROWS / sizeof CHIP_ROWS[0];

const ChipRow* find_chip_row(const char* name) {
    for (uint32_t i = 0; i < CHIP_ROW_COUNT; ++i)
        if (strcmp(CHIP_ROWS[i].name, name) == 0) return &CHIP_ROWS[i];
    return nullptr;
}

bool parse_chip_fault(const char* text, uint32_t chip_bytes, ChipFault& fault) {
    static const char WEAK_PREFIX[] = "weak:";
    if (strcmp(text, "stuck-write") == 0) {
        fault = ChipFault{ChipFaultKind::StuckWrite, 0};
        return true;
    }
    if (strcmp(text, "slow") == 0) {
        fault = ChipFault{ChipFaultKind::Slow, 0};
        return true;
    }
    if (strncmp(text, WEAK_PREFIX, sizeof WEAK_PREFIX - 1) != 0) return false;
    const char* digits = text + sizeof WEAK_PREFIX - 1;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
        base = 16;
    }
    // strtol would take a sign, leading blanks or a second 0x; an offset is digits only.
    if (*digits == '\0') return false;
    uint32_t offset = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        const bool hex_letter = base == 16 && ((*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'));
        if (!(*c >= '0' && *c <= '9') && !hex_letter) return false;
        const uint32_t digit = *c <= '9' ? uint32_t(*c - '0') : uint32_t((*c | 0x20) - 'a' + 10);
        offset = offset * uint32_t(base) + digit;
        if (offset >= chip_bytes) return false;
    }
    fault = ChipFault{ChipFaultKind::WeakByte, offset};
    return true;
}

ChipTiming chip_timing(const ChipRow& row, const ChipFault& fault) {
    const bool slow = fault.kind == ChipFaultKind::Slow;
    return ChipTiming{
        uint64_t(row.byte_load_timeout_max_us) * NS_PER_US,
        uint64_t(slow ? row.page_write_max_us : row.page_write_typical_us) * NS_PER_US,
        uint64_t(slow ? row.chip_erase_max_us : row.chip_erase_typical_us) * NS_PER_US,
        fault.kind == ChipFaultKind::StuckWrite,
    };
}

}  // namespace sim
