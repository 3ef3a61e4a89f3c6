// The text screen at the lowest level: BIOS video services, or their direct forms, and
// cells in video memory.
#include "textwin/bios_video.h"

#include "machine/tones.h"

namespace {

constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t VIDEO_SET_CURSOR_SHAPE = 0x01;
constexpr uint8_t VIDEO_SET_CURSOR_POS = 0x02;
constexpr uint8_t VIDEO_GET_CURSOR = 0x03;
constexpr uint8_t VIDEO_SCROLL_UP = 0x06;
constexpr uint8_t VIDEO_SCROLL_DOWN = 0x07;
constexpr uint8_t VIDEO_READ_CELL = 0x08;
constexpr uint8_t VIDEO_WRITE_PIXEL = 0x0C;
constexpr uint8_t VIDEO_TELETYPE = 0x0E;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;

constexpr uint8_t BLANK_ATTRIBUTE_COLOUR = 0x07;
constexpr uint8_t BLANK_ATTRIBUTE_MONO = 0x00;

uint8_t low(int16_t value) { return static_cast<uint8_t>(value); }

pc::Regs video_call(uint8_t service, uint8_t al = 0) {
    pc::Regs regs;
    regs.ax = pc::Regs::pair(service, al);
    return regs;
}

void video_service(pc::Regs& regs) { pc::intcall(INT_VIDEO, regs, regs); }

void set_cursor(uint8_t page, int16_t row, int16_t column) {
    pc::Regs regs = video_call(VIDEO_SET_CURSOR_POS);
    regs.bx = pc::Regs::pair(page, 0);
    regs.dx = pc::Regs::pair(low(row), low(column));
    video_service(regs);
}

pc::Regs get_cursor() {
    pc::Regs regs = video_call(VIDEO_GET_CURSOR);
    regs.bx = pc::Regs::pair(screen_page, 0);
    video_service(regs);
    return regs;
}

constexpr uint8_t CHAR_BELL = 0x07;
constexpr uint8_t CHAR_BACKSPACE = 0x08;
constexpr uint8_t CHAR_LINE_FEED = 0x0A;
constexpr uint8_t CHAR_CARRIAGE_RETURN = 0x0D;

// Only for cells known to be on the page.
pc::FarPtr page_cell(int row, int column) {
    return pc::far_ptr(screen_segment, static_cast<uint16_t>((row * VID_COLUMNS + column) * 2));
}

// ---- direct mode: the BIOS's work done on the hardware ----------------------------------

bool direct = false;

// The video fields of the BIOS data area, as a PC BIOS keeps them in segment 0040.
constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint16_t BDA_VIDEO_MODE = 0x49;    // byte
constexpr uint16_t BDA_CURSOR_POS = 0x50;    // a word per page: row high, column low
constexpr uint16_t BDA_CURSOR_SHAPE = 0x60;  // start line (with the off bit) high, end line low

// The CRT controller's index port; its data port follows it.
constexpr uint16_t CRTC_INDEX_COLOUR = 0x3D4;
constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CRTC_CURSOR_LOCATION_HIGH = 0x0E;
constexpr uint8_t CRTC_CURSOR_LOCATION_LOW = 0x0F;

// The BIOS's bell: timer channel 2 at about 896 Hz for a quarter of a second.
constexpr uint16_t BELL_HZ = 896;
constexpr double BELL_SECONDS = 0.25;

pc::FarPtr bda(uint16_t offset) { return pc::far_ptr(BDA_SEGMENT, offset); }
pc::FarPtr bda_cursor_pos() { return bda(uint16_t(BDA_CURSOR_POS + 2 * (screen_page & 7))); }

void crtc_write(uint8_t index, uint8_t value) {
    const uint16_t port = screen_mode == VID_MODE_MONO ? CRTC_INDEX_MONO : CRTC_INDEX_COLOUR;
    pc::port_out8(port, index);
    pc::port_out8(uint16_t(port + 1), value);
}

// As the BIOS takes them, row and column are bytes; (255, 255) lies past the displayed
// cells, which hides the cursor.
void direct_set_cursor(uint8_t row, uint8_t column) {
    pc::poke16(bda_cursor_pos(), pc::Regs::pair(row, column));
    const uint16_t location = uint16_t(row * VID_COLUMNS + column);
    crtc_write(CRTC_CURSOR_LOCATION_HIGH, pc::Regs::hi(location));
    crtc_write(CRTC_CURSOR_LOCATION_LOW, pc::Regs::lo(location));
}

void direct_set_cursor_shape(uint8_t start, uint8_t end) {
    pc::poke16(bda(BDA_CURSOR_SHAPE), pc::Regs::pair(start, end));
    crtc_write(CRTC_CURSOR_START, start);
    crtc_write(CRTC_CURSOR_END, end);
}

// The BIOS's scroll over a rectangle on the page: `lines` up or down, the lines it opens
// blanked in `attribute`; 0 lines, or as many as the rectangle has, blank it all.
void direct_scroll(bool up, uint8_t lines, uint8_t attribute, const VidRect& on) {
    if (lines == 0 || lines >= on.rows) lines = uint8_t(on.rows);
    const uint16_t row_bytes = uint16_t(on.columns * 2);
    for (int i = 0; i < on.rows - lines; ++i) {
        const int to = up ? on.row + i : on.row + on.rows - 1 - i;
        const int from = up ? to + lines : to - lines;
        pc::far_copy(page_cell(to, on.column), page_cell(from, on.column), row_bytes);
    }
    const int opened = up ? on.row + on.rows - lines : on.row;
    vid_fill_blanks(int16_t(opened), on.column, lines, on.columns, attribute);
}

// Teletype output with the cursor on the page: a character is stored with the attribute
// the cell has, the cursor wraps at the last column, and past the bottom line the screen
// scrolls up, its new line taking the attribute of the cell under the cursor.
void direct_teletype(uint8_t character) {
    const uint16_t at = pc::peek16(bda_cursor_pos());
    int row = pc::Regs::hi(at), column = pc::Regs::lo(at);
    switch (character) {
    case CHAR_BELL:
        speaker_tone(BELL_HZ, BELL_SECONDS);
        return;
    case CHAR_BACKSPACE:
        if (column > 0) --column;
        break;
    case CHAR_CARRIAGE_RETURN:
        column = 0;
        break;
    case CHAR_LINE_FEED:
        ++row;
        break;
    default:
        pc::poke8(page_cell(row, column), character);
        if (++column >= VID_COLUMNS) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= VID_ROWS) {
        row = VID_ROWS - 1;
        const uint8_t attribute = pc::peek8(pc::far_add_in_segment(page_cell(row, column), 1));
        direct_scroll(true, 1, attribute, VidRect{0, 0, VID_ROWS, VID_COLUMNS});
    }
    direct_set_cursor(uint8_t(row), uint8_t(column));
}

// Row high, column low; from the data area in direct mode.
uint16_t cursor_pos() { return direct ? pc::peek16(bda_cursor_pos()) : get_cursor().dx; }

// Columns first..end-1 of a run of `count` cells from `column` that lie on the page; empty
// (first >= end) for a row off it. In int, so that no 16-bit sum wraps back onto the page.
struct Span {
    int first, end;
};
Span on_page_span(int row, int column, int count) {
    if (row < 0 || row >= VID_ROWS || count <= 0) return {0, 0};
    return {column < 0 ? 0 : column, column + count > VID_COLUMNS ? int(VID_COLUMNS) : column + count};
}

bool cursor_on_page() {
    const uint16_t at = cursor_pos();
    return vid_on_page(pc::Regs::hi(at), pc::Regs::lo(at));
}

}  // namespace

uint16_t screen_segment = VID_SEGMENT_COLOUR;
uint16_t screen_mode = 0;
uint8_t screen_page = 0;

void vid_set_direct(bool on) { direct = on; }

bool vid_is_direct() { return direct; }

bool vid_on_page(int16_t row, int16_t column) {
    return row >= 0 && row < VID_ROWS && column >= 0 && column < VID_COLUMNS;
}

pc::FarPtr vid_cell_address(int16_t row, int16_t column) {
    return vid_on_page(row, column) ? page_cell(row, column) : pc::far_ptr(0, 0);
}

VidRect vid_clip(int16_t row, int16_t column, int16_t rows, int16_t columns) {
    const int top = row < 0 ? 0 : row;
    const int bottom = row + rows > VID_ROWS ? int(VID_ROWS) : row + rows;
    const int left = column < 0 ? 0 : column;
    const int right = column + columns > VID_COLUMNS ? int(VID_COLUMNS) : column + columns;
    if (top >= bottom || left >= right) return {0, 0, 0, 0};
    return {int16_t(top), int16_t(left), int16_t(bottom - top), int16_t(right - left)};
}

int16_t vid_query_mode() {
    if (direct) {
        screen_mode = pc::peek8(bda(BDA_VIDEO_MODE));
    } else {
        pc::Regs regs = video_call(VIDEO_GET_MODE);
        video_service(regs);
        screen_mode = regs.al();
    }
    // Mode 7 is the monochrome adapter, whose text page sits 32 KB below the colour one.
    screen_segment = screen_mode == VID_MODE_MONO ? VID_SEGMENT_MONO : VID_SEGMENT_COLOUR;
    return static_cast<int16_t>(screen_mode);
}

void vid_scroll(int16_t direction, int16_t lines, int16_t attribute, int16_t top, int16_t left,
                int16_t bottom, int16_t right) {
    // The BIOS takes the corners as bytes: a row above the screen would reach it as one far
    // below, and the rectangle it scrolls would not be the caller's.
    const VidRect on = vid_clip(top, left, int16_t(bottom - top + 1), int16_t(right - left + 1));
    if (on.rows == 0) return;
    if (direct) {
        direct_scroll(direction == VID_SCROLL_UP, low(lines), low(attribute), on);
        return;
    }
    top = on.row;
    left = on.column;
    bottom = int16_t(on.row + on.rows - 1);
    right = int16_t(on.column + on.columns - 1);
    pc::Regs regs = video_call(direction == VID_SCROLL_UP ? VIDEO_SCROLL_UP : VIDEO_SCROLL_DOWN,
                               low(lines));
    regs.bx = pc::Regs::pair(low(attribute), 0);
    regs.cx = pc::Regs::pair(low(top), low(left));
    regs.dx = pc::Regs::pair(low(bottom), low(right));
    video_service(regs);
}

void vid_blank_screen() {
    // A monochrome screen is blanked with attribute 0, which that adapter shows as nothing.
    const uint8_t attribute =
        screen_mode == VID_MODE_MONO ? BLANK_ATTRIBUTE_MONO : BLANK_ATTRIBUTE_COLOUR;
    vid_scroll(VID_SCROLL_UP, 0, attribute, 0, 0, VID_ROWS - 1, VID_COLUMNS - 1);
}

uint16_t vid_attr_at_cursor() {
    if (!cursor_on_page()) return pc::Regs::hi(VID_OFF_PAGE_CELL);
    if (direct) {
        const uint16_t at = cursor_pos();
        return pc::Regs::hi(vid_get_cell(pc::Regs::hi(at), pc::Regs::lo(at)));
    }
    pc::Regs regs = video_call(VIDEO_READ_CELL);
    regs.bx = pc::Regs::pair(screen_page, 0);
    video_service(regs);
    return regs.ah();
}

uint16_t vid_get_cursor_pos() { return cursor_pos(); }

uint16_t vid_get_cursor_shape() { return direct ? pc::peek16(bda(BDA_CURSOR_SHAPE)) : get_cursor().cx; }

void vid_set_cursor_shape(int16_t start_line, int16_t end_line, int16_t visible) {
    uint8_t start = low(start_line);
    if (visible == 0) start |= VID_CURSOR_OFF;
    if (direct) {
        direct_set_cursor_shape(start, low(end_line));
        return;
    }
    pc::Regs regs = video_call(VIDEO_SET_CURSOR_SHAPE);
    regs.cx = pc::Regs::pair(start, low(end_line));
    video_service(regs);
}

void vid_set_cursor_pos(int16_t row, int16_t column) {
    // The data area's word is where the BIOS (or direct mode, in step with it) last put the
    // cursor, and what INT 10h 03h answers: a move to where it is already moves nothing.
    // Read each time, never remembered, so a BIOS that moved the cursor meanwhile (its
    // teletype output, a mode set at the restart) is followed.
    if (pc::peek16(bda_cursor_pos()) == pc::Regs::pair(low(row), low(column))) return;
    if (direct)
        direct_set_cursor(low(row), low(column));
    else
        set_cursor(screen_page, row, column);
}

void vid_put_pixel(int16_t x, int16_t y, int16_t colour) {
    if (direct) return;  // graphics modes are not driven directly
    pc::Regs regs = video_call(VIDEO_WRITE_PIXEL, low(colour));
    regs.cx = static_cast<uint16_t>(x);
    regs.dx = static_cast<uint16_t>(y);
    video_service(regs);
}

void vid_tty_char(int16_t character, int16_t colour) {
    if (low(character) != CHAR_BELL && !cursor_on_page()) return;
    if (direct) {
        direct_teletype(low(character));
        return;
    }
    pc::Regs regs = video_call(VIDEO_TELETYPE, low(character));
    regs.bx = pc::Regs::pair(0, low(colour));
    video_service(regs);
}

void vid_tty_string(int16_t row, int16_t column, const char* text, int16_t colour) {
    if (direct)
        direct_set_cursor(low(row), low(column));
    else
        set_cursor(0, row, column);
    // The BIOS takes the position as bytes: row 261 would put the text on row 5.
    if (text == nullptr || !vid_on_page(row, column)) return;
    for (; *text != '\0'; ++text) vid_tty_char(static_cast<uint8_t>(*text), colour);
}

void vid_fill_blanks(int16_t row, int16_t column, int16_t rows, int16_t columns,
                     int16_t attribute) {
    const uint16_t blank = pc::Regs::pair(low(attribute), VID_BLANK);
    const VidRect on = vid_clip(row, column, rows, columns);
    for (int r = on.row; r < on.row + on.rows; ++r)
        for (int c = on.column; c < on.column + on.columns; ++c) pc::poke16(page_cell(r, c), blank);
}

void vid_put_cell(int16_t row, int16_t column, int16_t character, int16_t attribute) {
    if (low(character) == 0 || !vid_on_page(row, column)) return;
    pc::poke16(page_cell(row, column), pc::Regs::pair(low(attribute), low(character)));
}

void vid_put_string(int16_t row, int16_t column, const char* text, int16_t attribute) {
    if (text == nullptr) return;
    // Cells follow each other in memory order, so a string runs on from column 79 into the
    // next row's column 0; only the page's own cells are stored. In int: no 16-bit product
    // wraps a far-off start back onto the page.
    constexpr int PAGE_CELLS = VID_ROWS * VID_COLUMNS;
    for (int cell = row * VID_COLUMNS + column; *text != '\0' && cell < PAGE_CELLS; ++text, ++cell)
        if (cell >= 0)
            pc::poke16(page_cell(cell / VID_COLUMNS, cell % VID_COLUMNS),
                       pc::Regs::pair(low(attribute), static_cast<uint8_t>(*text)));
}

void vid_set_attrs(int16_t row, int16_t column, int16_t count, int16_t attribute) {
    const Span on = on_page_span(row, column, count);
    for (int c = on.first; c < on.end; ++c) pc::poke8(pc::far_add_in_segment(page_cell(row, c), 1), low(attribute));
}

void vid_put_char(int16_t character, int16_t row, int16_t column) {
    if (vid_on_page(row, column)) pc::poke8(page_cell(row, column), low(character));
}

void vid_put_word(int16_t row, int16_t column, uint16_t cell) {
    if (vid_on_page(row, column)) pc::poke16(page_cell(row, column), cell);
}

void vid_put_cells(int16_t row, int16_t column, int16_t count, const uint16_t* cells) {
    const Span on = on_page_span(row, column, count);
    if (on.first < on.end)
        pc::far_write(page_cell(row, on.first), cells + (on.first - column), uint16_t((on.end - on.first) * 2));
}

uint16_t vid_get_char(int16_t row, int16_t column) {
    return vid_on_page(row, column) ? pc::peek8(page_cell(row, column)) : pc::Regs::lo(VID_OFF_PAGE_CELL);
}

uint16_t vid_get_cell(int16_t row, int16_t column) {
    return vid_on_page(row, column) ? pc::peek16(page_cell(row, column)) : VID_OFF_PAGE_CELL;
}

void vid_read_cells(int16_t row, int16_t column, int16_t count, pc::FarPtr to) {
    const Span on = on_page_span(row, column, count);
    if (on.first < on.end)
        pc::far_copy(pc::far_add_in_segment(to, uint16_t((on.first - column) * 2)), page_cell(row, on.first),
                     uint16_t((on.end - on.first) * 2));
}

void vid_write_cells(int16_t row, int16_t column, int16_t count, pc::FarPtr from) {
    const Span on = on_page_span(row, column, count);
    if (on.first < on.end)
        pc::far_copy(page_cell(row, on.first), pc::far_add_in_segment(from, uint16_t((on.first - column) * 2)),
                     uint16_t((on.end - on.first) * 2));
}

int16_t vid_is_colour() { return screen_mode == VID_MODE_MONO ? 0 : 1; }
