// The page-write flash chips the simulated video card can carry, one row of datasheet facts
// each, and the fault variants of TARNWICK_SIM_FAULT. Pure data and plain C++ (no library
// beyond <stdint.h>, <string.h>, <stdlib.h>), so the DOS test build can carry it.
#pragma once

#include <stdint.h>

namespace sim {

// The size of every row's chip, and so of the card file: 1 Mbit, 1024 pages of 128 bytes.
constexpr uint32_t CARD_CHIP_BYTES = 131'072;

// Every row's page fits a buffer of this size.
constexpr uint32_t FLASH_MAX_PAGE_BYTES = 128;
// The command addresses as the chips decode them, on A14-A0.
constexpr uint32_t FLASH_COMMAND_ADDRESS_MASK = 0x7FFF;

// What an internal page write leaves in the bytes of the page that were not loaded.
enum class UnloadedBytes : uint8_t {
    Erased,         // FF, the erase that precedes the program
    KeepOld,        // what the array held before
    Indeterminate,  // the datasheet promises nothing; modelled as the complement of the old byte
};

// When a software-data-protection command changes the protection.
enum class SdpTakesEffect : uint8_t {
    AtCommand,   // at the command's last write
    AtCycleEnd,  // at the end of the write cycle the command starts, bytes loaded or not
};

struct ChipRow {
    const char* name;  // the value of TARNWICK_SIM_CHIP
    const char* part;  // maker and part number
    uint32_t size_bytes;
    uint32_t page_bytes;
    bool answers_commands;  // false: a mask ROM, every write ignored
    uint8_t manufacturer_id;
    uint8_t device_id;
    bool id_entry_3write;  // AA 55 90 answered
    bool id_entry_6write;  // AA 55 80 AA 55 60 answered
    // From the last write of the software-ID entry until reads give the codes (before it
    // they give the array), and from the last write of the exit until they give the array
    // again: the datasheets' ID access and exit time.
    uint32_t id_access_typical_us;
    uint32_t id_access_max_us;
    // After each byte loaded the chip keeps the load open for the next byte at least this
    // long (the window a loader may rely on, TBLC) and at most this long (the time-out after
    // which its internal write starts, TBLCO).
    uint32_t byte_load_window_min_us;
    uint32_t byte_load_timeout_max_us;
    uint32_t page_write_typical_us;
    uint32_t page_write_max_us;
    bool has_chip_erase;  // AA 55 80 AA 55 10
    uint32_t chip_erase_typical_us;
    uint32_t chip_erase_max_us;
    bool sdp_at_shipment;
    SdpTakesEffect sdp_takes_effect;
    UnloadedBytes unloaded_bytes;
    // Size of each of the two lockable boot blocks at the ends of the array (0: none). A
    // locked block keeps its bytes through page writes and refuses the chip erase.
    uint32_t boot_block_bytes;
};

extern const ChipRow CHIP_ROWS[];
extern const uint32_t CHIP_ROW_COUNT;

// The row named `name`, or null.
const ChipRow* find_chip_row(const char* name);

enum class ChipFaultKind : uint8_t {
    None,
    StuckWrite,  // no internal write ever ends: DQ6 toggles for ever
    WeakByte,    // one byte erases but never takes a program: it reads FF after every write
    Slow,        // the maximum page-write and chip-erase times instead of the typical ones
    PowerCut,    // the power fails during the internal write of one page
    IgnoreIdExit,  // the software-ID exit is not taken: the codes show until power goes
};

struct ChipFault {
    ChipFaultKind kind = ChipFaultKind::None;
    uint32_t weak_offset = 0;  // chip offset of the weak byte
    uint32_t cut_page = 0;     // PowerCut: the page whose write the power does not outlast
};

// "stuck-write", "slow", "ignore-id-exit", "weak:OFFSET" (decimal or 0x hex, below chip_bytes) or
// "power-cut:PAGE" (decimal or 0x hex, below chip_bytes / FLASH_MAX_PAGE_BYTES). False for
// anything else.
bool parse_chip_fault(const char* text, uint32_t chip_bytes, ChipFault& fault);

// Which of a row's datasheet times the chip runs with (TARNWICK_SIM_TIMING).
enum class ChipTimingMode : uint8_t {
    Typical,  // typical write cycles and ID access, the load ended at its longest time-out
    Worst,    // the longest write cycles and ID access, the load ended as soon as the
              // guaranteed window has passed
};

// "typical" or "worst"; false for anything else.
bool parse_chip_timing(const char* text, ChipTimingMode& mode);

// The times a row runs with under a fault and a timing mode.
struct ChipTiming {
    uint64_t id_access_ns;
    uint64_t byte_load_timeout_ns;
    uint64_t page_write_ns;  // also the dummy busy period of a write that SDP blocks
    uint64_t chip_erase_ns;
    bool cycles_never_end;
};
ChipTiming chip_timing(const ChipRow& row, const ChipFault& fault, ChipTimingMode mode = ChipTimingMode::Typical);

}  // namespace sim
