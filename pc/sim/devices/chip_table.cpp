// The chip rows and the fault variants.
//
// Sources: the makers' datasheets (SST 29EE010 and its 29EE512/29EE020 siblings, Winbond
// W29EE011 revision A12 and W29EE512, Atmel AT29C010A with its AT29BV010A and AT28C010
// siblings) and the ID codes that flashrom's chip table gives for the same parts. A value
// the reachable datasheet text does not state is marked "assumed".
#include "pc/sim/devices/chip_table.h"

#include <string.h>

namespace sim {

namespace {
constexpr uint32_t PAGE_BYTES = 128;
constexpr uint64_t NS_PER_US = 1'000;
}  // namespace

const ChipRow CHIP_ROWS[] = {
    {
        .name = "sst29ee010",
        .part = "SST 29EE010",
        .size_bytes = CARD_CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0xBF,
        .device_id = 0x07,
        .id_entry_3write = true,
        .id_entry_6write = true,
        // TIDA, "Software ID Access and Exit Time", 10 us in the family's AC tables; the
        // reachable text does not show the table, so it is taken as the only figure (assumed).
        .id_access_typical_us = 10,
        .id_access_max_us = 10,
        .byte_load_window_min_us = 100,   // TBLC (assumed: the family's tables, not reachable here)
        .byte_load_timeout_max_us = 200,  // TBLCO (assumed, as TBLC)
        .page_write_typical_us = 5'000,   // "Page-Write Cycle: 5 ms (typical)"
        .page_write_max_us = 10'000,      // TWC (assumed; twice the typical, as Winbond states)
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
        .size_bytes = CARD_CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0xDA,
        .device_id = 0xC1,
        // The datasheet gives only the six-write entry; later steppings also answer the
        // JEDEC three-write one (flashrom's note). This row is the early stepping.
        .id_entry_3write = false,
        .id_entry_6write = true,
        // "Pause 10 uS" after the entry in the command table; the W29EE011's flow chart
        // gives the exit's pause in milliseconds. Harshest plausible: 10 ms at worst.
        .id_access_typical_us = 10,
        .id_access_max_us = 10'000,
        .byte_load_window_min_us = 200,   // TBLC: "within a byte-load cycle time of 200 uS"
        .byte_load_timeout_max_us = 300,  // TBLCO: "within 300 uS from the last byte-load cycle"
        .page_write_typical_us = 5'000,   // not stated (assumed, as the SST part)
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
        .size_bytes = CARD_CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = true,
        .manufacturer_id = 0x1F,
        .device_id = 0xD5,
        .id_entry_3write = true,
        .id_entry_6write = false,
        // The datasheet gives no access time for the software ID, only the pause of its
        // flow; harshest plausible: the codes valid 10 ms after the entry, typical as worst.
        .id_access_typical_us = 10'000,
        .id_access_max_us = 10'000,
        // tBLC 150 us is the one figure: the load "will end" when no byte comes within it,
        // so it is both the window a loader may rely on and the time-out.
        .byte_load_window_min_us = 150,
        .byte_load_timeout_max_us = 150,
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
        .size_bytes = CARD_CHIP_BYTES,
        .page_bytes = PAGE_BYTES,
        .answers_commands = false,
        .manufacturer_id = 0,
        .device_id = 0,
        .id_entry_3write = false,
        .id_entry_6write = false,
        .id_access_typical_us = 0,
        .id_access_max_us = 0,
        .byte_load_window_min_us = 0,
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

namespace {

// A number after `prefix` in `text`: decimal, or hex after 0x; below `limit`.
bool parse_numbered(const char* text, const char* prefix, uint32_t limit, uint32_t& number) {
    const size_t prefix_length = strlen(prefix);
    if (strncmp(text, prefix, prefix_length) != 0) return false;
    const char* digits = text + prefix_length;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
        base = 16;
    }
    // strtol would take a sign, leading blanks or a second 0x; a number here is digits only.
    if (*digits == '\0') return false;
    uint32_t value = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        const bool hex_letter = base == 16 && ((*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'));
        if (!(*c >= '0' && *c <= '9') && !hex_letter) return false;
        const uint32_t digit = *c <= '9' ? uint32_t(*c - '0') : uint32_t((*c | 0x20) - 'a' + 10);
        value = value * uint32_t(base) + digit;
        if (value >= limit) return false;
    }
    number = value;
    return true;
}

}  // namespace

bool parse_chip_fault(const char* text, uint32_t chip_bytes, ChipFault& fault) {
    if (strcmp(text, "stuck-write") == 0) {
        fault = ChipFault{ChipFaultKind::StuckWrite, 0, 0};
        return true;
    }
    if (strcmp(text, "slow") == 0) {
        fault = ChipFault{ChipFaultKind::Slow, 0, 0};
        return true;
    }
    if (strcmp(text, "ignore-id-exit") == 0) {
        fault = ChipFault{ChipFaultKind::IgnoreIdExit, 0, 0};
        return true;
    }
    uint32_t number = 0;
    if (parse_numbered(text, "weak:", chip_bytes, number)) {
        fault = ChipFault{ChipFaultKind::WeakByte, number, 0};
        return true;
    }
    if (parse_numbered(text, "power-cut:", chip_bytes / FLASH_MAX_PAGE_BYTES, number)) {
        fault = ChipFault{ChipFaultKind::PowerCut, 0, number};
        return true;
    }
    return false;
}

bool parse_chip_timing(const char* text, ChipTimingMode& mode) {
    if (strcmp(text, "typical") == 0) {
        mode = ChipTimingMode::Typical;
        return true;
    }
    if (strcmp(text, "worst") == 0) {
        mode = ChipTimingMode::Worst;
        return true;
    }
    return false;
}

ChipTiming chip_timing(const ChipRow& row, const ChipFault& fault, ChipTimingMode mode) {
    const bool worst = mode == ChipTimingMode::Worst;
    const bool longest_cycles = worst || fault.kind == ChipFaultKind::Slow;
    return ChipTiming{
        uint64_t(worst ? row.id_access_max_us : row.id_access_typical_us) * NS_PER_US,
        uint64_t(worst ? row.byte_load_window_min_us : row.byte_load_timeout_max_us) * NS_PER_US,
        uint64_t(longest_cycles ? row.page_write_max_us : row.page_write_typical_us) * NS_PER_US,
        uint64_t(longest_cycles ? row.chip_erase_max_us : row.chip_erase_typical_us) * NS_PER_US,
        fault.kind == ChipFaultKind::StuckWrite,
    };
}

}  // namespace sim
