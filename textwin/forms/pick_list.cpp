// The pop-up pick list.
#include "textwin/forms/pick_list.h"

#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/box_place.h"
#include "textwin/forms/keys.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"

namespace {

// Frame column and the blank column after it on each side.
constexpr int16_t PICK_MARGIN_COLS = 2;
constexpr int16_t PICK_MIN_WIDTH = 2 * PICK_MARGIN_COLS + 1;
constexpr int16_t PICK_FRAME_ROWS = 2;

void put_clipped(int16_t row, int16_t col, const char* text, int16_t columns, int16_t attr) {
    for (int16_t i = 0; i < columns && text != nullptr && text[i] != 0; ++i)
        vid_put_cell(row, int16_t(col + i), static_cast<uint8_t>(text[i]), attr);
}

// The box as placed on the screen, and which strings its rows show: all of them when they
// fit, else a view of `rows` strings from `first` that follows the highlight.
struct PickBox {
    BoxPlace place;
    const char* const* strings;
    int16_t rows, first, text_col, text_cols, attr;

    int16_t row_of(int16_t k) const { return int16_t(place.top + 1 + k - first); }
    void draw_strings() const {
        vid_fill_blanks(int16_t(place.top + 1), int16_t(place.left + 1), rows, int16_t(place.width - 2), attr);
        for (int16_t i = 0; i < rows; ++i) put_clipped(row_of(int16_t(first + i)), text_col, strings[first + i], text_cols, attr);
    }
    // Moves the view, when it must, so that string k is on it.
    void show(int16_t k) {
        const int16_t was = first;
        if (k < first) first = k;
        if (k >= first + rows) first = int16_t(k - rows + 1);
        if (first != was) draw_strings();
    }
};

}  // namespace

int16_t pick_list(int16_t top, int16_t left, const char* const* strings, int16_t count,
                  int16_t width, int16_t* choice, int16_t attr, int16_t hilite_attr,
                  PickAction on_choose) {
    if (strings == nullptr || choice == nullptr || count < 1 || width < PICK_MIN_WIDTH) return -1;
    PickBox box = {};
    // More strings than rows are cut by the placing anyway (and count + 2 could overflow).
    const int16_t height = count > VID_ROWS ? VID_ROWS : int16_t(count + PICK_FRAME_ROWS);
    box.place = box_on_screen(top, left, height, width, false);
    box.strings = strings;
    box.rows = int16_t(box.place.height - PICK_FRAME_ROWS);
    box.text_col = int16_t(box.place.left + PICK_MARGIN_COLS);
    box.text_cols = int16_t(box.place.width - 2 * PICK_MARGIN_COLS);
    box.attr = attr;
    const BoxPlace& p = box.place;
    int16_t k = (*choice >= 0 && *choice < count) ? *choice : 0;

    pc::FarPtr under = screen_save(p.top, p.left, p.height, p.width);
    draw_frame(p.top, p.left, p.height, p.width, attr, BORDER_SINGLE);
    box.draw_strings();

    for (;;) {
        box.show(k);
        vid_set_attrs(box.row_of(k), box.text_col, box.text_cols, hilite_attr);
        const uint16_t key = get_key();
        const int16_t previous = k;
        switch (key) {
        case KEY_ENTER:
            *choice = k;
            if (on_choose != nullptr) on_choose(k);
            screen_restore(under, p.top, p.left, p.height, p.width);
            return k;
        case KEY_ESC:
            screen_restore(under, p.top, p.left, p.height, p.width);
            return -1;
        case KEY_UP: k = int16_t(k == 0 ? count - 1 : k - 1); break;
        case KEY_DOWN: k = int16_t(k == count - 1 ? 0 : k + 1); break;
        case KEY_HOME: k = 0; break;
        case KEY_END: k = int16_t(count - 1); break;
        default: break;
        }
        vid_set_attrs(box.row_of(previous), box.text_col, box.text_cols, attr);
    }
}
