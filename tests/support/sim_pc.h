// The simulated PC the tests run the program's code on: powered on, installed behind the
// seam while it lives, and met as a real PC meets the program, cold. The program's own
// state that outlives a machine in one test process (the clock's base, the ROM window's
// segment) is put back to what a fresh start of the program has, so no test inherits a
// clock another test warmed up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "machine/hardware.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "textwin/bios_video.h"

namespace testing_support {

struct SimPc {
    explicit SimPc(const sim::Config& cfg = {}, std::unique_ptr<sim::RomWindowDevice> rom = nullptr)
        : m((start_cold(), cfg), std::move(rom)), use(m) {}
    SimPc(const SimPc&) = delete;
    SimPc& operator=(const SimPc&) = delete;

    // ---- the text page the current mode displays, straight from video memory --------------
    uint32_t cell_address(int row, int col) const { return m.video_base() + uint32_t(row * 80 + col) * 2; }
    uint16_t cell(int row, int col) const { return m.load<uint16_t>(cell_address(row, col)); }
    uint8_t ch(int row, int col) const { return uint8_t(cell(row, col)); }
    uint8_t attr(int row, int col) const { return uint8_t(cell(row, col) >> 8); }
    void set_cell(int row, int col, uint16_t value) { m.store<uint16_t>(cell_address(row, col), value); }
    std::string text(int row, int col, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s += char(ch(row, col + i));
        return s;
    }
    std::vector<uint8_t> attrs(int row, int col, int count) const {
        std::vector<uint8_t> a;
        for (int i = 0; i < count; ++i) a.push_back(attr(row, col + i));
        return a;
    }
    std::vector<uint16_t> screen() const {
        std::vector<uint16_t> cells;
        for (int i = 0; i < 2000; ++i) cells.push_back(m.load<uint16_t>(m.video_base() + uint32_t(i) * 2));
        return cells;
    }
    // Every cell different: character by position, attribute by row.
    static uint16_t pattern(int row, int col) { return uint16_t(((row + 1) << 8) | ('0' + (row * 80 + col) % 64)); }
    void fill_pattern() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) set_cell(row, col, pattern(row, col));
    }
    // ---- the cursor as the BIOS data area holds it ------------------------------------------
    uint16_t cursor_pos() const { return m.load<uint16_t>(BDA_ADDR(cursor_pos)); }
    uint16_t cursor_type() const { return m.load<uint16_t>(BDA_ADDR(cursor_type)); }
    void set_cursor(uint16_t pos, uint16_t type) {
        m.store<uint16_t>(BDA_ADDR(cursor_pos), pos);
        m.store<uint16_t>(BDA_ADDR(cursor_type), type);
    }

    // The program's own state as a fresh start of it has it: nothing has read the clock,
    // the window is at C000, the screen is driven through the video BIOS and no mode has
    // been queried (the text page at B800). Done before the machine is built, and by a test
    // that starts the program again on a machine that has run on.
    static void start_cold() {
        clock_state = CLOCK_IDLE;
        clock_base_ticks = 0;
        clock_last_ticks = 0;
        rom_segment = 0xC000;
        vid_set_direct(false);
        screen_segment = VID_SEGMENT_COLOUR;
        screen_mode = 0;
        screen_page = 0;
    }

    sim::Machine m;
    sim::ScopedMachine use;
};

constexpr uint16_t BLANK_CELL = 0x0720;  // a space in light grey on black
inline uint16_t cell_of(uint8_t ch, uint8_t attr) { return uint16_t(attr << 8 | ch); }

}  // namespace testing_support
