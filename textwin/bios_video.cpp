// The text screen at the lowest level: BIOS video services and cells in video memory.
#include "textwin/bios_video.h"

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

}  // namespace

uint16_t screen_segment = VID_SEGMENT_COLOUR;
uint16_t screen_mode = 0;
uint8_t screen_page = 0;

pc::FarPtr vid_cell_address(int16_t row, int16_t column) {
    return pc::far_ptr(screen_segment, static_cast<uint16_t>((row * VID_COLUMNS + column) * 2));
}

int16_t vid_query_mode() {
    pc::Regs regs = video_call(VIDEO_GET_MODE);
    video_service(regs);
    screen_mode = regs.al();
    // Mode 7 is the monochrome adapter, whose text page sits 32 KB below the colour one.
    screen_segment = screen_mode == VID_MODE_MONO ? VID_SEGMENT_MONO : VID_SEGMENT_COLOUR;
    return static_cast<int16_t>(screen_mode);
}

void vid_scroll(int16_t direction, int16_t lines, int16_t attribute, int16_t top, int16_t left,
                int16_t bottom, int16_t right) {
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
    pc::Regs regs = video_call(VIDEO_READ_CELL);
    regs.bx = pc::Regs::pair(screen_page, 0);
    video_service(regs);
    return regs.ah();
}

uint16_t vid_get_cursor_pos() { return get_cursor().dx; }

uint16_t vid_get_cursor_shape() { return get_cursor().cx; }

void vid_set_cursor_shape(int16_t start_line, int16_t end_line, int16_t visible) {
    uint8_t start = low(start_line);
    if (visible == 0) start |= VID_CURSOR_OFF;
    pc::Regs regs = video_call(VIDEO_SET_CURSOR_SHAPE);
    regs.cx = pc::Regs::pair(start, low(end_line));
    video_service(regs);
}

void vid_set_cursor_pos(int16_t row, int16_t column) { set_cursor(screen_page, row, column); }

void vid_put_pixel(int16_t x, int16_t y, int16_t colour) {
    pc::Regs regs = video_call(VIDEO_WRITE_PIXEL, low(colour));
    regs.cx = static_cast<uint16_t>(x);
    regs.dx = static_cast<uint16_t>(y);
    video_service(regs);
}

void vid_tty_char(int16_t character, int16_t colour) {
    pc::Regs regs = video_call(VIDEO_TELETYPE, low(character));
    regs.bx = pc::Regs::pair(0, low(colour));
    video_service(regs);
}

void vid_tty_string(int16_t row, int16_t column, const char* text, int16_t colour) {
    set_cursor(0, row, column);
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) vid_tty_char(static_cast<uint8_t>(*text), colour);
}

void vid_fill_blanks(int16_t row, int16_t column, int16_t rows, int16_t columns,
                     int16_t attribute) {
    const uint16_t blank = pc::Regs::pair(low(attribute), VID_BLANK);
    for (int16_t r = 0; r < rows; ++r) {
        pc::FarPtr cell = vid_cell_address(static_cast<int16_t>(row + r), column);
        for (int16_t c = 0; c < columns; ++c, cell = pc::far_add(cell, 2)) pc::poke16(cell, blank);
    }
}

void vid_put_cell(int16_t row, int16_t column, int16_t character, int16_t attribute) {
    if (low(character) == 0) return;
    pc::poke16(vid_cell_address(row, column), pc::Regs::pair(low(attribute), low(character)));
}

void vid_put_string(int16_t row, int16_t column, const char* text, int16_t attribute) {
    if (text == nullptr) return;
    pc::FarPtr cell = vid_cell_address(row, column);
    for (; *text != '\0'; ++text, cell = pc::far_add(cell, 2))
        pc::poke16(cell, pc::Regs::pair(low(attribute), static_cast<uint8_t>(*text)));
}

void vid_set_attrs(int16_t row, int16_t column, int16_t count, int16_t attribute) {
    pc::FarPtr cell = pc::far_add(vid_cell_address(row, column), 1);
    for (int16_t i = 0; i < count; ++i, cell = pc::far_add(cell, 2)) pc::poke8(cell, low(attribute));
}

void vid_put_char(int16_t character, int16_t row, int16_t column) {
    pc::poke8(vid_cell_address(row, column), low(character));
}

void vid_put_word(int16_t row, int16_t column, uint16_t cell) {
    pc::poke16(vid_cell_address(row, column), cell);
}

uint16_t vid_get_char(int16_t row, int16_t column) {
    return pc::peek8(vid_cell_address(row, column));
}

uint16_t vid_get_cell(int16_t row, int16_t column) {
    return pc::peek16(vid_cell_address(row, column));
}

int16_t vid_is_colour() { return screen_mode == VID_MODE_MONO ? 0 : 1; }
