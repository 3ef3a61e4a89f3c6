// Formatted text into the current window.
#include "textwin/window_output.h"

#include <stdarg.h>
#include <stdio.h>

#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/window.h"

namespace {

constexpr int16_t TAB_COLUMNS = 8;
constexpr char CHAR_TAB = 0x09;
constexpr char CHAR_LINE_FEED = 0x0A;
constexpr char CHAR_CARRIAGE_RETURN = 0x0D;

char format_buffer[FORMAT_BUFFER_SIZE];

// A window too small for its frame has no interior for a cursor to move in.
bool has_interior(const Window* w) {
    return w->inner_left <= w->inner_right && w->inner_top <= w->inner_bottom;
}

void cursor_cell_follows(Window* w) { w->cursor_cell = vid_cell_address(w->cursor_row, w->cursor_col); }

// Every byte but the terminating zero and the three control characters is a cell's character.
bool is_stored(char c) {
    return uint8_t(c) > uint8_t(CHAR_CARRIAGE_RETURN) ||
           (c != '\0' && c != CHAR_TAB && c != CHAR_LINE_FEED && c != CHAR_CARRIAGE_RETURN);
}

// A run of characters goes to the screen as one block of cells: the characters up to the
// next control character or the interior's right edge (at least one: a cursor left past
// the edge stores its character there before the line ends, as one at the edge does).
void put_text(Window* w, const char* text) {
    const uint16_t attr = uint16_t(uint8_t(w->attr) << 8);
    uint16_t cells[VID_COLUMNS];
    while (*text != '\0') {
        switch (*text) {
        case CHAR_TAB:
            w->cursor_col = static_cast<int16_t>(w->cursor_col + TAB_COLUMNS);
            ++text;
            break;
        case CHAR_LINE_FEED:
            w->cursor_col = static_cast<int16_t>(w->inner_right + 1);
            ++text;
            break;
        case CHAR_CARRIAGE_RETURN:
            w->cursor_col = w->inner_left;
            ++text;
            break;
        default: {
            const int room = w->inner_right - w->cursor_col + 1;
            const char* const limit = text + (room < 1 ? 1 : room < VID_COLUMNS ? room : VID_COLUMNS);
            uint16_t* cell = cells;
            while (text != limit && is_stored(*text)) *cell++ = uint16_t(attr | uint8_t(*text++));
            const int16_t count = int16_t(cell - cells);
            // By position, not through cursor_cell: cells off the page are not stored.
            vid_put_cells(w->cursor_row, w->cursor_col, count, cells);
            w->cursor_col = static_cast<int16_t>(w->cursor_col + count);
            break;
        }
        }
        if (w->cursor_col > w->inner_right) window_newline();
    }
}

// Standard output reaches the screen through the video BIOS, which direct mode keeps out
// of: the text goes where DOS would show it, at the cursor through teletype output, a line
// feed as the C runtime sends it to the console, after a carriage return.
void console_text(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text == CHAR_LINE_FEED) vid_tty_char(CHAR_CARRIAGE_RETURN, 0);
        vid_tty_char(static_cast<uint8_t>(*text), 0);
    }
}

}  // namespace

int window_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Window* const w = current_window;
    if (w == nullptr && !vid_is_direct()) {
        const int written = vprintf(format, args);
        va_end(args);
        return written;
    }
    const int formatted = vsnprintf(format_buffer, sizeof format_buffer, format, args);
    va_end(args);
    if (formatted < 0) return formatted;
    if (w == nullptr) {
        console_text(format_buffer);
    } else if (has_interior(w)) {
        put_text(w, format_buffer);
        // Nothing stores through cursor_cell: the record follows the cursor once, after the
        // text, not at every character.
        cursor_cell_follows(w);
        vid_set_cursor_pos(w->cursor_row, w->cursor_col);
    }
    return formatted < FORMAT_BUFFER_SIZE ? formatted : FORMAT_BUFFER_SIZE - 1;
}

void window_newline() {
    Window* const w = current_window;
    if (w == nullptr || !has_interior(w)) return;
    w->cursor_col = w->inner_left;
    ++w->cursor_row;
    if (w->cursor_row > w->inner_bottom) {
        vid_scroll(VID_SCROLL_UP, 1, w->attr, w->inner_top, w->inner_left, w->inner_bottom,
                   w->inner_right);
        w->cursor_row = w->inner_bottom;
    }
    vid_set_cursor_pos(w->cursor_row, w->cursor_col);
    cursor_cell_follows(w);
}
