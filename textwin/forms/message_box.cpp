// Message and dialog boxes.
#include "textwin/forms/message_box.h"

#include <stdarg.h>
#include <string.h>

#include "machine/tones.h"
#include "textwin/big5_texts.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/box_place.h"
#include "textwin/forms/keys.h"
#include "textwin/forms/positioned_output.h"
#include "textwin/screen.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

// The message box's own take-over: the screen kept as it is, and saved.
constexpr int16_t BOX_TAKEOVER_CLEAR = 0;
constexpr int16_t BOX_TAKEOVER_FILL = 7;
constexpr int16_t BOX_TAKEOVER_SAVE = 1;
// A dialog's title stands out in bright white whatever the box's colours.
constexpr int16_t DIALOG_TITLE_ATTR = 15;
constexpr int16_t DIALOG_TEXT_COL = 2;
// Columns beside the widest line: the frame's two, the blank each line starts with, and two
// of air on the right.
constexpr int16_t BOX_EXTRA_COLS = 5;
// Dialogs centre in the 24 rows above the bottom one.
constexpr int16_t DIALOG_ROWS = VID_ROWS - 1;
constexpr int16_t CURSOR_OFF_SCREEN = 255;
// The ready-made dialogs make room for a frame but draw none.
constexpr char DIALOG_NO_BORDER[] = "";
constexpr char DIALOG_NO_TITLE[] = "";
constexpr int16_t DIALOG_ANY_KEY = 2;
constexpr int16_t DIALOG_YES_NO = 1;

struct BoxLines {
    int16_t count;    // title and lines
    int16_t longest;  // among title and lines, up to a screen row: the box is cut to it anyway
};

int16_t measured_length(const char* text) {
    const size_t length = strlen(text);
    return length < size_t(VID_COLUMNS) ? int16_t(length) : VID_COLUMNS;
}

BoxLines measure(const char* title, va_list lines) {
    BoxLines m = {1, measured_length(title)};
    for (const char* line = va_arg(lines, const char*); line != nullptr; line = va_arg(lines, const char*)) {
        if (m.count < VID_ROWS) ++m.count;
        const int16_t length = measured_length(line);
        if (length > m.longest) m.longest = length;
    }
    return m;
}

// The text columns of a box placed on the screen: its width less the frame, the blank
// before each line and the air after it.
int16_t text_columns(const BoxPlace& place) { return int16_t(place.width - BOX_EXTRA_COLS); }

// A title cut to the box: the window draws it centred over its width and would otherwise
// write past the frame.
struct ShownTitle {
    char text[VID_COLUMNS + 1];
};
ShownTitle cut_title(const char* title, int16_t columns) {
    ShownTitle shown;
    const int16_t bytes = box_text_fit(title, columns);
    memcpy(shown.text, title, size_t(bytes));
    shown.text[bytes] = '\0';
    return shown;
}

// The box with its title cut to it; the record then keeps the caller's string, as every
// window does, not the copy that goes out of scope.
void show_box(Window* box, const char* title) {
    window_show(box);
    if (box != nullptr) box->title = title;
}

bool ends_yes_no_wait(uint16_t key) {
    return key == 'Y' || key == 'y' || key == 'N' || key == 'n' || key == KEY_ESC || key == KEY_CTRL_J;
}

int16_t show_message(const char* title, va_list lines) {
    va_list walk;
    va_copy(walk, lines);
    const BoxLines m = measure(title, walk);
    va_end(walk);

    const BoxScreen screen = box_screen_open(BOX_TAKEOVER_CLEAR, BOX_TAKEOVER_FILL, BOX_TAKEOVER_SAVE);
    int16_t rows = VID_ROWS;
    int16_t columns = VID_COLUMNS;
    if (current_window != nullptr) {
        rows = current_window->height;
        columns = current_window->width;
    }
    const BoxPlace place = box_on_screen(int16_t((rows - m.count - 3) / 2),
                                         int16_t((columns - m.longest - BOX_EXTRA_COLS) / 2), int16_t(m.count + 2),
                                         int16_t(m.longest + BOX_EXTRA_COLS), false);
    const ShownTitle shown = cut_title(title, text_columns(place));
    Window* box = nullptr;
    window_create(&box, WIN_TOP, place.top, WIN_LEFT, place.left, WIN_HEIGHT, place.height, WIN_WIDTH, place.width,
                  WIN_TITLE, shown.text, WIN_END);
    show_box(box, title);
    // Each line cut to the box; as many as its interior holds, the last line end included,
    // so that none scrolls the first ones away.
    int16_t room = int16_t(place.height - 3);
    for (const char* line = va_arg(lines, const char*); line != nullptr && room > 0;
         line = va_arg(lines, const char*), --room)
        window_printf(" %.*s\n", box_text_fit(line, text_columns(place)), line);
    const int16_t key = int16_t(get_key());
    box_screen_close(screen, box);
    return key;
}

// A box left up with no take-over of the caller's to live in: what it drew stays on the
// screen, but the take-over it made for itself is given back, so that the application's own
// screen_open still finds the screen free.
void leave_drawn(const BoxScreen& screen, Window* box) {
    const pc::FarPtr drawn = screen_save(0, 0, VID_ROWS, VID_COLUMNS);
    box_screen_close(screen, box);
    screen_restore(drawn, 0, 0, VID_ROWS, VID_COLUMNS);
}

// `attr` is read once the box has its take-over, which sets the dialog colours.
int16_t dialog_lines(const int16_t& attr, const char* border, int16_t border_attr, int16_t wait,
                     const char* title, va_list lines) {
    va_list walk;
    va_copy(walk, lines);
    const BoxLines m = measure(title, walk);
    va_end(walk);

    const BoxScreen screen = box_screen_open(BOX_TAKEOVER_CLEAR, BOX_TAKEOVER_FILL, BOX_TAKEOVER_SAVE);
    const BoxPlace place = box_on_screen(int16_t((DIALOG_ROWS - m.count - 3) / 2),
                                         int16_t((VID_COLUMNS - m.longest - BOX_EXTRA_COLS) / 2), int16_t(m.count + 3),
                                         int16_t(m.longest + BOX_EXTRA_COLS), false);
    const ShownTitle shown = cut_title(title, text_columns(place));
    Window* box = nullptr;
    window_create(&box, WIN_TOP, place.top, WIN_LEFT, place.left, WIN_HEIGHT, place.height, WIN_WIDTH, place.width,
                  WIN_ATTR, attr, WIN_TITLE, shown.text, WIN_TITLE_ATTR, DIALOG_TITLE_ATTR, WIN_BORDER, border,
                  WIN_BORDER_ATTR, border_attr, WIN_END);
    show_box(box, title);
    vid_set_cursor_pos(CURSOR_OFF_SCREEN, CURSOR_OFF_SCREEN);
    // From the second interior row, each cut to the box, down to its last interior row.
    int16_t row = 1;
    for (const char* line = va_arg(lines, const char*); line != nullptr && row <= place.height - 3;
         line = va_arg(lines, const char*))
        win_put_nstr(row++, DIALOG_TEXT_COL, line, box_text_fit(line, text_columns(place)), attr);

    if (wait < 0) {
        if (screen.owned != 0) leave_drawn(screen, box);
        return 0;
    }
    uint16_t key = 0;
    if (wait == DIALOG_YES_NO) {
        do key = get_key();
        while (!ends_yes_no_wait(key));
    } else if (wait > DIALOG_YES_NO) {
        key = get_key();
    }
    box_screen_close(screen, box);
    return int16_t(key);
}

int16_t dialog(const int16_t& attr, int16_t wait, const char* title, ...) {
    va_list lines;
    va_start(lines, title);
    const int16_t key = dialog_lines(attr, DIALOG_NO_BORDER, 0, wait, title, lines);
    va_end(lines);
    return key;
}

}  // namespace

const char* const yes_no_prompts[YES_NO_PROMPT_COUNT] = {
    BIG5_PROMPT_ABANDON, BIG5_PROMPT_CONFIRM, BIG5_PROMPT_DELETE_SOURCE, BIG5_PROMPT_LOCK_RETRY};

BoxScreen box_screen_open(int16_t clear, int16_t fill_attr, int16_t save) {
    // Only a box that made the take-over may give it back: with one already active and no
    // window current, closing it would end the caller's.
    const BoxScreen screen = {uint8_t(window_list_head == nullptr ? 1 : 0), vid_get_cursor_pos()};
    if (screen.owned != 0) screen_open(clear, fill_attr, save);
    return screen;
}

void box_screen_close(const BoxScreen& screen, Window* box) {
    window_close(box);
    if (screen.owned != 0)
        screen_close();
    else
        vid_set_cursor_pos(pc::Regs::hi(screen.cursor_pos), pc::Regs::lo(screen.cursor_pos));
}

int16_t message_box(const char* title, ...) {
    if (title == nullptr) return -1;
    va_list lines;
    va_start(lines, title);
    const char* first = va_arg(lines, const char*);
    va_end(lines);
    if (first == nullptr) return message_box("", title, nullptr);
    va_start(lines, title);
    const int16_t key = show_message(title, lines);
    va_end(lines);
    return key;
}

int16_t dialog_box(int16_t attr, const char* border, int16_t border_attr, int16_t wait,
                   const char* title, ...) {
    if (title == nullptr) return -1;
    va_list lines;
    va_start(lines, title);
    const int16_t key = dialog_lines(attr, border, border_attr, wait, title, lines);
    va_end(lines);
    return key;
}

int16_t alert_box(const char* message) {
    alert_tune();
    return dialog(alert_attr, DIALOG_ANY_KEY, DIALOG_NO_TITLE, message, "", BIG5_PRESS_ANY_KEY, nullptr);
}

int16_t notify_box(const char* message) {
    alert_tune();
    return dialog(notify_attr, DIALOG_ANY_KEY, DIALOG_NO_TITLE, message, "", BIG5_PRESS_ANY_KEY, nullptr);
}

int16_t confirm_box(const char* message) {
    return dialog(message_attr, DIALOG_YES_NO, DIALOG_NO_TITLE, message, nullptr);
}

int16_t prompt_box(const char* line1, const char* line2) {
    return dialog(prompt_attr, DIALOG_ANY_KEY, DIALOG_NO_TITLE, line1, line2, nullptr);
}
