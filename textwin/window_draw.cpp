// Window drawing.
#include "textwin/window_draw.h"

#include <string.h>

#include "textwin/bios_video.h"
#include "textwin/screen_save.h"

namespace {

// Order of the eight characters in a border string.
enum BorderPart : int16_t {
    BORDER_TOP_EDGE,
    BORDER_BOTTOM_EDGE,
    BORDER_LEFT_EDGE,
    BORDER_RIGHT_EDGE,
    BORDER_TOP_LEFT,
    BORDER_TOP_RIGHT,
    BORDER_BOTTOM_LEFT,
    BORDER_BOTTOM_RIGHT,
};

// Code page 437 tees and lines.
struct Divider {
    uint8_t first, middle, last;
};
constexpr Divider DIVIDER_DOWNWARD = {0xC2, 0xB3, 0xC1};
constexpr Divider DIVIDER_RIGHTWARD = {0xC3, 0xC4, 0xB4};

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

uint8_t narrow_part(const char* border, BorderPart part) {
    return static_cast<uint8_t>(border[part]);
}

uint16_t wide_part(const char* border, BorderPart part) {
    const uint8_t first = static_cast<uint8_t>(border[2 * part]);
    const uint8_t second = static_cast<uint8_t>(border[2 * part + 1]);
    return pc::Regs::pair(second, first);
}

void draw_narrow_frame(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                       const char* b) {
    const int16_t bottom = sum(top, height - 1);
    const int16_t right = sum(left, width - 1);
    draw_hline(top, sum(left, 1), sum(width, -2), narrow_part(b, BORDER_TOP_EDGE), attr);
    draw_hline(bottom, sum(left, 1), sum(width, -2), narrow_part(b, BORDER_BOTTOM_EDGE), attr);
    draw_vline(sum(top, 1), left, sum(height, -2), narrow_part(b, BORDER_LEFT_EDGE), attr);
    draw_vline(sum(top, 1), right, sum(height, -2), narrow_part(b, BORDER_RIGHT_EDGE), attr);
    vid_put_cell(top, left, narrow_part(b, BORDER_TOP_LEFT), attr);
    vid_put_cell(top, right, narrow_part(b, BORDER_TOP_RIGHT), attr);
    vid_put_cell(bottom, left, narrow_part(b, BORDER_BOTTOM_LEFT), attr);
    vid_put_cell(bottom, right, narrow_part(b, BORDER_BOTTOM_RIGHT), attr);
}

// Each character takes two columns; with an odd width the column just left of the right
// corners keeps what the blanking left there.
void draw_wide_frame(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                     const char* b) {
    const int16_t bottom = sum(top, height - 1);
    const int16_t right = sum(left, width - 2);
    const int16_t edge_chars = sum(width / 2, -2);
    draw_wide_hline(top, sum(left, 2), edge_chars, wide_part(b, BORDER_TOP_EDGE), attr);
    draw_wide_hline(bottom, sum(left, 2), edge_chars, wide_part(b, BORDER_BOTTOM_EDGE), attr);
    draw_wide_vline(sum(top, 1), left, sum(height, -2), wide_part(b, BORDER_LEFT_EDGE), attr);
    draw_wide_vline(sum(top, 1), right, sum(height, -2), wide_part(b, BORDER_RIGHT_EDGE), attr);
    put_wide_char(top, left, wide_part(b, BORDER_TOP_LEFT), attr);
    put_wide_char(top, right, wide_part(b, BORDER_TOP_RIGHT), attr);
    put_wide_char(bottom, left, wide_part(b, BORDER_BOTTOM_LEFT), attr);
    put_wide_char(bottom, right, wide_part(b, BORDER_BOTTOM_RIGHT), attr);
}

}  // namespace

int16_t window_show(Window* w) {
    if (w == nullptr) return -1;
    if (pc::is_null(w->saved_under))
        w->saved_under = screen_save(w->top, w->left, sum(w->height, 1), sum(w->width, 2));
    // A line count of 0 would make the BIOS blank the whole screen, and an empty rectangle
    // reaches it as corners past the screen's end, which it clamps to the whole screen.
    if (w->height > 0 && w->width > 0)
        vid_scroll(VID_SCROLL_UP, w->height, w->attr, w->top, w->left, sum(w->top, w->height - 1),
                   sum(w->left, w->width - 1));
    if (w->border != nullptr) draw_frame(w->top, w->left, w->height, w->width, w->border_attr, w->border);
    draw_shadow(w->top, w->left, w->height, w->width, w->shadow_attr);
    if (w->title != nullptr) {
        const int16_t title_width = static_cast<int16_t>(strlen(w->title));
        vid_put_string(w->top, sum(w->left, (w->width - title_width) / 2), w->title, w->title_attr);
    }
    if (w->field_count <= 0 || window_fields_show == nullptr) return 0;
    return window_fields_show(w);
}

void draw_frame(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr,
                const char* border) {
    if (width == 0 || height == 0 || border == nullptr) return;
    const size_t length = strlen(border);
    if (length == BORDER_NARROW_BYTES)
        draw_narrow_frame(top, left, height, width, attr, border);
    else if (length == BORDER_WIDE_BYTES)
        draw_wide_frame(top, left, height, width, attr, border);
}

void draw_shadow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr) {
    if (attr < 0) return;
    const int16_t below = sum(top, height);
    vid_set_attrs(below, sum(left, 2), width, attr);
    for (int16_t row = sum(top, 1); row < below; ++row)
        vid_set_attrs(row, sum(left, width), 2, attr);
}

void put_wide_char(int16_t row, int16_t column, uint16_t character, int16_t attr) {
    const uint8_t a = static_cast<uint8_t>(attr);
    vid_put_word(row, column, pc::Regs::pair(a, pc::Regs::lo(character)));
    vid_put_word(row, sum(column, 1), pc::Regs::pair(a, pc::Regs::hi(character)));
}

void draw_hline(int16_t row, int16_t column, int16_t count, int16_t character, int16_t attr) {
    for (int16_t i = 0; i < count; ++i) vid_put_cell(row, sum(column, i), character, attr);
}

void draw_vline(int16_t row, int16_t column, int16_t count, int16_t character, int16_t attr) {
    for (int16_t i = 0; i < count; ++i) vid_put_cell(sum(row, i), column, character, attr);
}

void draw_wide_hline(int16_t row, int16_t column, int16_t count, uint16_t character, int16_t attr) {
    for (int16_t i = 0; i < count; ++i) put_wide_char(row, sum(column, 2 * i), character, attr);
}

void draw_wide_vline(int16_t row, int16_t column, int16_t count, uint16_t character, int16_t attr) {
    for (int16_t i = 0; i < count; ++i) put_wide_char(sum(row, i), column, character, attr);
}

void draw_vsplit(int16_t row, int16_t column, int16_t count, int16_t attr) {
    if (count <= 0) return;
    vid_put_cell(row, column, DIVIDER_DOWNWARD.first, attr);
    draw_vline(sum(row, 1), column, sum(count, -2), DIVIDER_DOWNWARD.middle, attr);
    vid_put_cell(sum(row, count - 1), column, DIVIDER_DOWNWARD.last, attr);
}

void draw_hsplit(int16_t row, int16_t column, int16_t count, int16_t attr) {
    if (count <= 0) return;
    vid_put_cell(row, column, DIVIDER_RIGHTWARD.first, attr);
    draw_hline(row, sum(column, 1), sum(count, -2), DIVIDER_RIGHTWARD.middle, attr);
    vid_put_cell(row, sum(column, count - 1), DIVIDER_RIGHTWARD.last, attr);
}
