// INT 10h, the video BIOS of the simulated VGA in its text modes: mode set and query,
// cursor shape and position (kept in the data area and programmed into the CRT controller,
// which is what the screen shows), scrolling, reading and writing characters, teletype output.
#include <algorithm>

#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/vga_ports.h"

namespace sim {

namespace {

constexpr uint8_t TEXT_COLUMNS = 80;
constexpr uint8_t TEXT_ROWS = 25;
constexpr uint16_t BLANK_CELL = 0x0720;
constexpr uint16_t TEXT_PAGE_BYTES = 0x1000;   // 80 x 25 x 2 rounded to 4 KB, as the BIOS pages it
constexpr uint32_t COLOUR_TEXT_BYTES = 0x8000;  // eight pages at B800
constexpr uint16_t CURSOR_TYPE_COLOUR = 0x0607;
constexpr uint16_t CURSOR_TYPE_MONO = 0x0B0C;
constexpr uint8_t MODE_SET_KEEP_MEMORY = 0x80;

bool is_text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// The BIOS programs the CRT controller through the index and data ports that the data area
// names (3D4h colour, 3B4h mono); a pair of registers holds a word, high byte first.
void crtc_write_word(Machine& m, uint8_t high_index, uint16_t value) {
    const uint16_t index_port = m.load<uint16_t>(BDA_ADDR(crtc_base));
    VgaPorts& vga = m.vga();
    vga.write(index_port, high_index);
    vga.write(uint16_t(index_port + 1), pc::Regs::hi(value));
    vga.write(index_port, uint8_t(high_index + 1));
    vga.write(uint16_t(index_port + 1), pc::Regs::lo(value));
}
uint8_t columns_of(uint8_t mode) { return mode <= 1 ? 40 : TEXT_COLUMNS; }

struct Screen {
    Machine& m;
    uint8_t columns() const { return uint8_t(m.load<uint16_t>(BDA_ADDR(video_columns))); }
    uint8_t rows() const { return uint8_t(m.load<uint8_t>(BDA_ADDR(video_rows)) + 1); }
    uint32_t page_base(uint8_t page) const {
        return m.video_base() + uint32_t(page & 7) * m.load<uint16_t>(BDA_ADDR(video_page_size));
    }
    uint32_t cell(uint8_t page, uint8_t row, uint8_t col) const {
        return page_base(page) + (uint32_t(row) * columns() + col) * 2;
    }
    uint16_t cursor(uint8_t page) const { return m.load<uint16_t>(BDA_ADDR(cursor_pos) + 2 * (page & 7)); }
    void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
        m.store<uint16_t>(BDA_ADDR(cursor_pos) + 2 * (page & 7), pc::Regs::pair(row, col));
        if ((page & 7) == active_page()) show_cursor_of(page);
    }
    uint8_t active_page() const { return m.load<uint8_t>(BDA_ADDR(video_page)); }
    // The CRT controller's cursor location: the page's start and the page's cursor, in cells.
    void show_cursor_of(uint8_t page) {
        const uint16_t pos = cursor(page);
        const uint16_t start_cells = uint16_t(m.load<uint16_t>(BDA_ADDR(video_page_start)) / 2);
        crtc_write_word(m, VGA_CRTC_CURSOR_HIGH,
                        uint16_t(start_cells + pc::Regs::hi(pos) * columns() + pc::Regs::lo(pos)));
    }

    // Scrolls the inclusive rectangle up (or down) by `lines`; 0, or as many lines as the
    // rectangle has or more, blanks it.
    void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
        bottom = std::min<uint8_t>(bottom, uint8_t(rows() - 1));
        right = std::min<uint8_t>(right, uint8_t(columns() - 1));
        if (top > bottom || left > right) return;
        const uint8_t height = uint8_t(bottom - top + 1);
        if (lines == 0 || lines >= height) lines = height;
        const uint8_t page = active_page();
        const uint16_t blank = pc::Regs::pair(attr, ' ');
        for (int i = 0; i < height; ++i) {
            const int row = up ? top + i : bottom - i;
            const int from = up ? row + lines : row - lines;
            const bool source_inside = up ? from <= bottom : from >= top;
            for (int col = left; col <= right; ++col) {
                const uint16_t value =
                    source_inside ? m.load<uint16_t>(cell(page, uint8_t(from), uint8_t(col))) : blank;
                m.store<uint16_t>(cell(page, uint8_t(row), uint8_t(col)), value);
            }
        }
    }

    void teletype(uint8_t page, uint8_t ch) {
        const uint16_t pos = cursor(page);
        uint8_t row = pc::Regs::hi(pos), col = pc::Regs::lo(pos);
        switch (ch) {
        case 0x07: beep(); return;
        case 0x08: if (col > 0) --col; break;
        case 0x0D: col = 0; break;
        case 0x0A: ++row; break;
        default:
            m.store<uint8_t>(cell(page, row, col), ch);
            if (++col >= columns()) { col = 0; ++row; }
            break;
        }
        if (row >= rows()) {
            // The new bottom line takes the attribute of the cell under the cursor.
            row = uint8_t(rows() - 1);
            const uint8_t attr = m.load<uint8_t>(cell(page, row, col) + 1);
            scroll(true, 1, attr, 0, 0, row, uint8_t(columns() - 1));
        }
        set_cursor(page, row, col);
    }

    // The BIOS's bell: channel 2 at about 896 Hz for a quarter second, through the ports.
    void beep() {
        constexpr uint16_t BELL_DIVISOR = 0x0533;
        m.port_out(0x43, 0xB6);
        m.port_out(0x42, uint8_t(BELL_DIVISOR));
        m.port_out(0x42, uint8_t(BELL_DIVISOR >> 8));
        const uint8_t saved = m.port_in(0x61);
        m.port_out(0x61, uint8_t(saved | 0x03));
        m.advance(250'000'000);
        m.port_out(0x61, saved);
    }
};

}  // namespace

void Machine::set_video_mode(uint8_t mode_byte) {
    const uint8_t mode = uint8_t(mode_byte & ~MODE_SET_KEEP_MEMORY);
    const bool mono = mode == 7;
    store<uint8_t>(BDA_ADDR(video_mode), mode);
    store<uint16_t>(BDA_ADDR(video_columns), columns_of(mode));
    store<uint16_t>(BDA_ADDR(video_page_size), TEXT_PAGE_BYTES);
    store<uint16_t>(BDA_ADDR(video_page_start), 0);
    for (int page = 0; page < 8; ++page) store<uint16_t>(BDA_ADDR(cursor_pos) + 2 * page, 0);
    store<uint16_t>(BDA_ADDR(cursor_type), mono ? CURSOR_TYPE_MONO : CURSOR_TYPE_COLOUR);
    store<uint8_t>(BDA_ADDR(video_page), 0);
    store<uint16_t>(BDA_ADDR(crtc_base), mono ? 0x3B4 : 0x3D4);
    store<uint8_t>(BDA_ADDR(video_rows), TEXT_ROWS - 1);
    store<uint16_t>(BDA_ADDR(char_height), mono ? 14 : 16);
    const uint8_t misc = vga_.misc_output();
    vga_.write(VGA_MISC_OUTPUT_WRITE, uint8_t(mono ? misc & ~VGA_MISC_COLOUR_ADDRESSES : misc | VGA_MISC_COLOUR_ADDRESSES));
    crtc_write_word(*this, VGA_CRTC_START_HIGH, 0);
    crtc_write_word(*this, VGA_CRTC_CURSOR_START, load<uint16_t>(BDA_ADDR(cursor_type)));
    crtc_write_word(*this, VGA_CRTC_CURSOR_HIGH, 0);
    if (mode_byte & MODE_SET_KEEP_MEMORY) return;
    if (is_text_mode(mode)) {
        const uint32_t base = video_base(), bytes = mono ? TEXT_PAGE_BYTES : COLOUR_TEXT_BYTES;
        for (uint32_t a = 0; a < bytes; a += 2) store<uint16_t>(base + a, BLANK_CELL);
    } else {
        std::fill(memory() + 0xA0000, memory() + ROM_WINDOW_BASE, 0);
    }
}

namespace {

// One handler per function, from AH; the screen's geometry and pages as the data area
// holds them.
using VideoFunction = void (*)(Screen& s, pc::Regs& r);

void set_mode(Screen& s, pc::Regs& r) { s.m.set_video_mode(r.al()); }

// Cursor shape: CH start line (bit 5 hides it), CL end line.
void set_cursor_type(Screen& s, pc::Regs& r) {
    s.m.store<uint16_t>(BDA_ADDR(cursor_type), r.cx);
    crtc_write_word(s.m, VGA_CRTC_CURSOR_START, r.cx);
}

void set_cursor_position(Screen& s, pc::Regs& r) { s.set_cursor(r.bh(), r.dh(), r.dl()); }

void read_cursor(Screen& s, pc::Regs& r) {
    r.dx = s.cursor(r.bh());
    r.cx = s.m.load<uint16_t>(BDA_ADDR(cursor_type));
}

// The page shown: the start address moves to it, and the cursor to its own.
void select_page(Screen& s, pc::Regs& r) {
    const uint8_t page = uint8_t(r.al() & 7);
    s.m.store<uint8_t>(BDA_ADDR(video_page), page);
    s.m.store<uint16_t>(BDA_ADDR(video_page_start), uint16_t(page * TEXT_PAGE_BYTES));
    crtc_write_word(s.m, VGA_CRTC_START_HIGH, uint16_t(page * TEXT_PAGE_BYTES / 2));
    s.show_cursor_of(page);
}

// 06h up, 07h down.
void scroll_window(Screen& s, pc::Regs& r) {
    s.scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
}

void read_cell(Screen& s, pc::Regs& r) {
    const uint16_t pos = s.cursor(r.bh());
    r.ax = s.m.load<uint16_t>(s.cell(r.bh(), pc::Regs::hi(pos), pc::Regs::lo(pos)));
}

// 09h character and attribute, 0Ah character only: CX times from the cursor, cursor unmoved.
void write_cells(Screen& s, pc::Regs& r) {
    const uint16_t pos = s.cursor(r.bh());
    uint32_t a = s.cell(r.bh(), pc::Regs::hi(pos), pc::Regs::lo(pos));
    const uint32_t page_end = s.page_base(r.bh()) + uint32_t(s.rows()) * s.columns() * 2;
    for (uint16_t i = 0; i < r.cx && a < page_end; ++i, a += 2) {
        s.m.store<uint8_t>(a, r.al());
        if (r.ah() == 0x09) s.m.store<uint8_t>(a + 1, r.bl());
    }
}

// Write pixel: only the 256-colour mode has a linear frame buffer here.
void write_pixel(Screen& s, pc::Regs& r) {
    Machine& m = s.m;
    if (m.load<uint8_t>(BDA_ADDR(video_mode)) == 0x13 && r.cx < 320 && r.dx < 200)
        m.store<uint8_t>(0xA0000 + uint32_t(r.dx) * 320 + r.cx, r.al());
    else
        m.trace().event(m.now_ns(), "int 10h 0Ch pixel (%u,%u) in a text mode: no effect", r.cx, r.dx);
}

void teletype(Screen& s, pc::Regs& r) { s.teletype(r.bh(), r.al()); }

void read_mode(Screen& s, pc::Regs& r) {
    r.ax = pc::Regs::pair(s.columns(), s.m.load<uint8_t>(BDA_ADDR(video_mode)));
    r.bx = pc::Regs::pair(s.active_page(), r.bl());
}

struct VideoCall {
    uint8_t function;
    VideoFunction handler;
};
constexpr VideoCall VIDEO_CALLS[] = {
    {0x00, &set_mode},      {0x01, &set_cursor_type}, {0x02, &set_cursor_position}, {0x03, &read_cursor},
    {0x05, &select_page},   {0x06, &scroll_window},   {0x07, &scroll_window},       {0x08, &read_cell},
    {0x09, &write_cells},   {0x0A, &write_cells},     {0x0C, &write_pixel},         {0x0E, &teletype},
    {0x0F, &read_mode},
};

}  // namespace

void video_bios_service(Machine& m, pc::Regs& r) {
    Screen s{m};
    for (const VideoCall& c : VIDEO_CALLS)
        if (c.function == r.ah()) return c.handler(s, r);
    m.trace().event(m.now_ns(), "int 10h ax=%04X: function not provided", r.ax);
}

}  // namespace sim
