// The pure core of a JEDEC-style page-write flash chip with software data protection,
// driven by a chip-table row: command decoding, software-ID mode, the page buffer and its
// byte-load timer, internal writes and their status reads. It knows nothing of a machine:
// every access brings its virtual time, and what happens is told through an event sink.
// Plain C++ (no library, no allocation), so the DOS test build can carry it.
#pragma once

#include <stdint.h>

#include "pc/sim/devices/chip_table.h"

namespace sim {

enum class FlashState : uint8_t {
    Read,       // reads give the array
    IdMode,     // software ID: A0 low gives the manufacturer code, A0 high the device code
    PageLoad,   // writes fill the page buffer; the byte-load timer runs
    PageWrite,  // internal write of the loaded page: reads give status
    ChipErase,  // internal erase of the whole array: reads give status
    DummyBusy,  // a write that SDP blocked: status for a write cycle, nothing changes
};

// How far a command sequence has come (decoded in Read and IdMode).
enum class FlashCommandStep : uint8_t {
    Idle,
    Unlocked1,       // AA at 5555
    Unlocked2,       // AA 55
    Setup,           // AA 55 80
    SetupUnlocked1,  // AA 55 80 AA
    SetupUnlocked2,  // AA 55 80 AA 55
};

enum class FlashCycle : uint8_t { Page, Erase, Dummy };

enum class FlashViolation : uint8_t {
    BrokenSequence,     // a write that does not continue the command begun
    TwoPageLoad,        // a loaded byte outside the page latched by the first byte
    WriteWhileBusy,     // a write during an internal write: ignored
    UnprotectedWrite,   // a write without the SDP prefix while SDP is on: dummy busy
    LockedBootBlock,    // a page write into a locked boot block: the cycle runs, nothing changes
};

enum class FlashEventKind : uint8_t {
    Command,         // a write the command decoder took: address, value
    CommandIgnored,  // a sequence this chip does not answer here: address, value of its last write
    CommandRefused,  // chip erase with a boot block locked
    WriteIgnored,    // a mask ROM ignored a write: address, value
    IdModeEntered,   // value: 3 or 6, the writes of the entry
    IdModeExited,
    SdpChanged,      // value: 1 on, 0 off; the non-volatile state to keep
    PageLoaded,      // the load ended (time-out): page, bytes (writes taken)
    CycleStarted,    // cycle, page, duration_ns (UINT64_MAX: never ends)
    CycleEnded,      // cycle, page, address and bytes of the array that the cycle wrote
    Violation,       // violation, address, value, page
    PowerCut,        // the power failed in a page's write: page, address and bytes of the
                     // array it left half written; the chip answers nothing after it
};

struct FlashEvent {
    FlashEventKind kind;
    uint64_t at_ns;
    uint32_t address;
    uint8_t value;
    uint32_t page;
    uint32_t bytes;
    uint64_t duration_ns;
    FlashCycle cycle;
    FlashViolation violation;
};

using FlashEventSink = void (*)(const FlashEvent& event, void* context);

// What the chip keeps from one run to the next besides its array: what it keeps through
// power cycles, and whether it shows its ID codes (an entry with no exit before a warm
// reset keeps it so; the chip then starts in software-ID mode).
struct FlashNonVolatile {
    bool sdp_enabled;
    uint8_t boot_blocks_locked;  // FLASH_BOOT_BLOCK_* bits
    bool id_mode = false;
};
constexpr uint8_t FLASH_BOOT_BLOCK_LOW = 0x01;   // the first boot_block_bytes
constexpr uint8_t FLASH_BOOT_BLOCK_HIGH = 0x02;  // the last boot_block_bytes

constexpr uint8_t FLASH_STATUS_TOGGLE = 0x40;  // DQ6: alternates on every read while busy
constexpr uint8_t FLASH_STATUS_DATA = 0x80;    // DQ7: complement of the last byte loaded

// The chip's cells, row.size_bytes of them. Where they live is the caller's business: host
// memory, or a DOS memory block that a real-mode data segment cannot span.
class FlashArray {
public:
    virtual uint8_t get(uint32_t address) const = 0;
    virtual void set(uint32_t address, uint8_t value) = 0;

protected:
    ~FlashArray() = default;
};

// Cells in one directly addressable block.
class FlatFlashArray final : public FlashArray {
public:
    explicit FlatFlashArray(uint8_t* bytes) : bytes_(bytes) {}
    uint8_t get(uint32_t address) const override { return bytes_[address]; }
    void set(uint32_t address, uint8_t value) override { bytes_[address] = value; }

private:
    uint8_t* bytes_;
};

// No timed change pending (FlashChip::next_change_ns).
constexpr uint64_t FLASH_NEVER = UINT64_MAX;

class FlashChip {
public:
    // `array` stays the caller's, and must outlive the chip; the chip reads and writes it.
    FlashChip(const ChipRow& row, const ChipFault& fault, FlashArray& array, const FlashNonVolatile& state,
              FlashEventSink sink, void* context, ChipTimingMode timing = ChipTimingMode::Typical);

    // One bus cycle each at `now_ns`; `address` is the chip address (A16-A0).
    uint8_t read(uint32_t address, uint64_t now_ns);
    void write(uint32_t address, uint8_t value, uint64_t now_ns);
    // The byte a read would give at `now_ns`, without a bus cycle (no toggle, no timers run).
    uint8_t inspect(uint32_t address, uint64_t now_ns) const;
    // Runs the byte-load timer and the internal write up to `now_ns`. Every bus cycle
    // comes here first, so it compares with the one time anything is due.
    void settle(uint64_t now_ns) {
        if (now_ns >= next_change_ns_) run_timers(now_ns);
    }
    // When the chip next changes by itself (a load's time-out, an internal write's end, an
    // ID switch's access time), or FLASH_NEVER: until then a read gives the same answer
    // whatever the time.
    uint64_t next_change_ns() const { return next_change_ns_; }

    FlashState state() const { return state_; }
    // Reads give the ID codes (from an entry's access time until an exit's has passed).
    bool id_codes_visible() const { return id_codes_visible_; }
    FlashCommandStep command_step() const { return step_; }
    const FlashNonVolatile& non_volatile() const { return nv_; }
    const ChipRow& row() const { return row_; }
    // Status reads answered since the current (or last) busy period began.
    uint64_t status_reads() const { return status_reads_; }

private:
    void run_timers(uint64_t now_ns);
    uint64_t due_ns() const;  // what next_change_ns() keeps
    void take_write(uint32_t address, uint8_t value, uint64_t now_ns);
    bool busy() const;
    void emit(FlashEvent event) const;
    FlashEvent event(FlashEventKind kind, uint64_t at_ns) const;
    void violation(FlashViolation kind, uint32_t address, uint8_t value, uint64_t at_ns) const;

    void decode(uint32_t address, uint8_t value, uint64_t now_ns);
    void three_write_command(uint32_t address, uint8_t value, uint64_t now_ns);
    void six_write_command(uint32_t address, uint8_t value, uint64_t now_ns);
    void ignore_command(uint32_t address, uint8_t value, uint64_t now_ns) const;
    void unprefixed_write(uint32_t address, uint8_t value, uint64_t now_ns);
    void change_sdp(bool enabled, uint64_t at_ns);
    void begin_load(uint64_t now_ns, bool sdp_after_cycle);
    void load_byte(uint32_t address, uint8_t value, uint64_t now_ns);
    uint64_t load_deadline() const;
    void end_load();
    void start_cycle(FlashCycle cycle, uint64_t at_ns, uint64_t duration_ns);
    void end_cycle();
    void cut_power(uint64_t at_ns);

    bool page_in_locked_boot_block(uint32_t page) const;
    uint8_t byte_after_load(uint32_t index) const;  // the loaded page as the write will leave it
    uint8_t status(uint32_t address, uint8_t toggle, FlashCycle cycle) const;
    uint8_t output(uint32_t address, bool id_codes) const;
    void switch_id_codes(bool visible, uint64_t now_ns);

    const ChipRow& row_;
    ChipFault fault_;
    ChipTiming timing_;
    FlashArray& array_;
    FlashNonVolatile nv_;
    FlashEventSink sink_;
    void* context_;

    FlashState state_ = FlashState::Read;
    FlashCommandStep step_ = FlashCommandStep::Idle;
    bool powered_off_ = false;  // after a power cut: the bus floats, writes go nowhere

    // What reads give between an ID entry or exit and its access time: the codes become
    // visible (or the array again) only when id_switch_ns_ has come.
    bool id_codes_visible_ = false;
    bool id_switch_to_ = false;
    uint64_t id_switch_ns_ = UINT64_MAX;

    // The page buffer and its load.
    uint8_t buffer_[FLASH_MAX_PAGE_BYTES] = {};
    bool loaded_[FLASH_MAX_PAGE_BYTES] = {};
    uint32_t load_page_ = 0;
    uint32_t load_count_ = 0;
    uint64_t load_last_ns_ = 0;
    // An SDP change that takes effect when the next cycle ends.
    bool sdp_change_pending_ = false;
    bool sdp_pending_value_ = false;

    // The internal write.
    FlashCycle cycle_ = FlashCycle::Page;
    uint64_t cycle_end_ns_ = 0;
    bool cycle_programs_ = false;  // the page write changes the array
    uint8_t programmed_[FLASH_MAX_PAGE_BYTES] = {};
    uint8_t last_loaded_ = 0xFF;
    uint32_t last_loaded_address_ = 0;  // where Data# polling answers
    uint8_t toggle_ = 0;
    uint64_t status_reads_ = 0;

    // due_ns() as the last bus cycle, or the constructor, left the chip.
    uint64_t next_change_ns_ = FLASH_NEVER;
};

}  // namespace sim
