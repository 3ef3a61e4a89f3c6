// The BIOS data area at 0040:0000 as a record with the offsets a PC BIOS keeps, and the
// other fixed places of the simulated PC's low memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr uint32_t IVT_BASE = 0x00000;   // 256 far pointers
constexpr uint32_t BDA_BASE = 0x00400;   // segment 0x0040
constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint32_t PRINT_SCREEN_STATUS = 0x00500;  // 0050:0000: 0 done, 1 busy, 0xFF error

#pragma pack(push, 1)
struct BiosDataArea {
    uint16_t com_port[4];           // 0x00 serial port bases
    uint16_t lpt_port[3];           // 0x08 printer port bases, 0 = absent
    uint16_t ebda_segment;          // 0x0E
    uint16_t equipment;             // 0x10 INT 11h word: bits 15-14 printers, 5-4 video
    uint8_t post_flag;              // 0x12
    uint16_t memory_kb;             // 0x13 conventional memory
    uint16_t reserved_15;           // 0x15
    uint8_t kbd_flags0;             // 0x17 shift state (INT 16h 02h)
    uint8_t kbd_flags1;             // 0x18
    uint8_t alt_keypad;             // 0x19
    uint16_t kbd_head;              // 0x1A offset in segment 0040 of the next key to read
    uint16_t kbd_tail;              // 0x1C offset where the next key is stored
    uint16_t kbd_buffer[16];        // 0x1E default ring buffer, 0x1E..0x3D
    uint8_t floppy_recalibrate;     // 0x3E
    uint8_t floppy_motor;           // 0x3F
    uint8_t floppy_motor_timeout;   // 0x40
    uint8_t floppy_last_status;     // 0x41
    uint8_t floppy_controller[7];   // 0x42
    uint8_t video_mode;             // 0x49
    uint16_t video_columns;         // 0x4A
    uint16_t video_page_size;       // 0x4C bytes
    uint16_t video_page_start;      // 0x4E
    uint16_t cursor_pos[8];         // 0x50 per page: row high, column low
    uint16_t cursor_type;           // 0x60 start line high (bit 5 = off), end line low
    uint8_t video_page;             // 0x62 active display page
    uint16_t crtc_base;             // 0x63 0x3D4 colour, 0x3B4 mono
    uint8_t video_mode_control;     // 0x65
    uint8_t video_palette;          // 0x66
    uint8_t reset_vector[4];        // 0x67
    uint8_t last_interrupt;         // 0x6B
    uint32_t timer_ticks;           // 0x6C counted by IRQ 0, 0 at midnight
    uint8_t timer_rollover;         // 0x70 set at midnight, cleared by the DOS clock read
    uint8_t break_flag;             // 0x71
    uint16_t soft_reset_flag;       // 0x72
    uint8_t disk_last_status;       // 0x74
    uint8_t disk_count;             // 0x75
    uint8_t disk_control;           // 0x76
    uint8_t disk_port;              // 0x77
    uint8_t lpt_timeout[4];         // 0x78 printer time-outs (BIOS retry units)
    uint8_t com_timeout[4];         // 0x7C
    uint16_t kbd_buffer_start;      // 0x80 offset of the ring buffer's first slot
    uint16_t kbd_buffer_end;        // 0x82 offset one past its last slot
    uint8_t video_rows;             // 0x84 rows on screen minus one
    uint16_t char_height;           // 0x85 scan lines per character
    uint8_t video_control;          // 0x87
    uint8_t video_switches;         // 0x88
    uint8_t video_modeset_control;  // 0x89
    uint8_t video_dcc_index;        // 0x8A
    uint8_t reserved_8b[11];        // 0x8B
    uint8_t kbd_mode;               // 0x96
    uint8_t kbd_led;                // 0x97
};
#pragma pack(pop)

static_assert(offsetof(BiosDataArea, equipment) == 0x10);
static_assert(offsetof(BiosDataArea, kbd_head) == 0x1A);
static_assert(offsetof(BiosDataArea, kbd_buffer) == 0x1E);
static_assert(offsetof(BiosDataArea, video_mode) == 0x49);
static_assert(offsetof(BiosDataArea, cursor_pos) == 0x50);
static_assert(offsetof(BiosDataArea, cursor_type) == 0x60);
static_assert(offsetof(BiosDataArea, timer_ticks) == 0x6C);
static_assert(offsetof(BiosDataArea, timer_rollover) == 0x70);
static_assert(offsetof(BiosDataArea, lpt_timeout) == 0x78);
static_assert(offsetof(BiosDataArea, kbd_buffer_start) == 0x80);
static_assert(offsetof(BiosDataArea, video_rows) == 0x84);
static_assert(sizeof(BiosDataArea) == 0x98);

// Physical address of a field of the BIOS data area.
#define BDA_ADDR(field) (::sim::BDA_BASE + offsetof(::sim::BiosDataArea, field))

// Ticks in a day as the BIOS counts them: 1,573,040 (0x1800B0).
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;

}  // namespace sim
