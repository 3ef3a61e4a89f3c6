// The simulated PC as the window tests use it: cells and cursor read straight from video
// memory and the BIOS data area, and no take-over left behind by a test that fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/sim/bda.h"
#include "pc/sim/machine.h"
#include "textwin/screen.h"

namespace window_test {

constexpr uint16_t BLANK = 0x0720;

inline uint16_t cell_of(uint8_t ch, uint8_t attr) { return uint16_t(attr << 8 | ch); }

struct Pc {
    sim::Machine m;
    sim::ScopedMachine use;
    explicit Pc(const sim::Config& cfg = {}, std::unique_ptr<sim::RomWindowDevice> rom = nullptr)
        : m(cfg, std::move(rom)), use(m) {}
    ~Pc() { screen_close(); }

    uint32_t address(int row, int col) const { return m.video_base() + uint32_t(row * 80 + col) * 2; }
    uint16_t cell(int row, int col) const { return m.load<uint16_t>(address(row, col)); }
    uint8_t ch(int row, int col) const { return uint8_t(cell(row, col)); }
    uint8_t attr(int row, int col) const { return uint8_t(cell(row, col) >> 8); }
    void set_cell(int row, int col, uint16_t value) { m.store<uint16_t>(address(row, col), value); }
    std::string text(int row, int col, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s += char(ch(row, col + i));
        return s;
    }
    std::vector<uint16_t> screen() const {
        std::vector<uint16_t> cells;
        for (int i = 0; i < 2000; ++i) cells.push_back(m.load<uint16_t>(m.video_base() + i * 2));
        return cells;
    }
    // Every cell different: character by position, attribute by row.
    static uint16_t pattern(int row, int col) {
        return uint16_t(((row + 1) << 8) | ('0' + (row * 80 + col) % 64));
    }
    void fill_pattern() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) set_cell(row, col, pattern(row, col));
    }
    uint16_t cursor_pos() const { return m.load<uint16_t>(BDA_ADDR(cursor_pos)); }
    uint16_t cursor_type() const { return m.load<uint16_t>(BDA_ADDR(cursor_type)); }
    void set_cursor(uint16_t pos, uint16_t type) {
        m.store<uint16_t>(BDA_ADDR(cursor_pos), pos);
        m.store<uint16_t>(BDA_ADDR(cursor_type), type);
    }
};

}  // namespace window_test
