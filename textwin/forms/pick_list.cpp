// The pop-up pick list.
#include "textwin/forms/pick_list.h"

#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/keys.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"

namespace {

// Frame column and the blank column after it on each side.
constexpr int16_t PICK_MARGIN_COLS = 2;
constexpr int16_t PICK_MIN_WIDTH = 2 * PICK_MARGIN_COLS + 1;

void put_clipped(int16_t row, int16_t col, const char* text, int16_t columns, int16_t attr) {
    for (int16_t i = 0; i < columns && text != nullptr && text[i] != 0; ++i)
        vid_put_cell(row, int16_t(col + i), static_cast<uint8_t>(text[i]), attr);
}

}  // namespace

int16_t pick_list(int16_t top, int16_t left, const char* const* strings, int16_t count,
                  int16_t width, int16_t* choice, int16_t attr, int16_t hilite_attr,
                  PickAction on_choose) {
    if (strings == nullptr || choice == nullptr || count < 1 || width < PICK_MIN_WIDTH) return -1;
    const int16_t height = int16_t(count + 2);
    const int16_t text_col = int16_t(left + PICK_MARGIN_COLS);
    const int16_t text_cols = int16_t(width - 2 * PICK_MARGIN_COLS);
    int16_t k = (*choice >= 0 && *choice < count) ? *choice : 0;

    pc::FarPtr under = screen_save(top, left, height, width);
    vid_fill_blanks(int16_t(top + 1), int16_t(left + 1), count, int16_t(width - 2), attr);
    draw_frame(top, left, height, width, attr, BORDER_SINGLE);
    for (int16_t i = 0; i < count; ++i) put_clipped(int16_t(top + i + 1), text_col, strings[i], text_cols, attr);

    for (;;) {
        vid_set_attrs(int16_t(top + k + 1), text_col, text_cols, hilite_attr);
        const uint16_t key = get_key();
        const int16_t previous = k;
        switch (key) {
        case KEY_ENTER:
            *choice = k;
            if (on_choose != nullptr) on_choose(k);
            screen_restore(under, top, left, height, width);
            return k;
        case KEY_ESC:
            screen_restore(under, top, left, height, width);
            return -1;
        case KEY_UP: k = int16_t(k == 0 ? count - 1 : k - 1); break;
        case KEY_DOWN: k = int16_t(k == count - 1 ? 0 : k + 1); break;
        case KEY_HOME: k = 0; break;
        case KEY_END: k = int16_t(count - 1); break;
        default: break;
        }
        vid_set_attrs(int16_t(top + previous + 1), text_col, text_cols, attr);
    }
}
