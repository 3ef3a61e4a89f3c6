// The one-line editor.
#include "textwin/forms/text_edit.h"

#include <stdio.h>
#include <string.h>

#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/keys.h"
#include "textwin/forms/picture.h"
#include "textwin/screen.h"
#include "textwin/window.h"

uint8_t form_mode = 0;

namespace {

constexpr char CHAR_BELL = 0x07;
constexpr int16_t CURSOR_BLOCK_START = 0;

struct FormKey {
    uint16_t key;
    int16_t result;
};

// Keys that leave a form field for a neighbouring one.
constexpr FormKey FORM_KEYS[] = {
    {KEY_TAB, EDIT_TAB},
    {KEY_UP, EDIT_UP},
    {KEY_DOWN, EDIT_DOWN},
    {KEY_CTRL_LEFT, EDIT_WORD_LEFT},
    {KEY_CTRL_RIGHT, EDIT_WORD_RIGHT},
};

// One edit: the working copy and its view. The view spans `width` indexes, first..last;
// the cursor cell is always col + pos - first. Past `len` the copy is zeros and the view
// shows blanks.
struct Edit {
    int16_t row, col, width, attr;
    const char* picture;
    char text[EDIT_BUFFER_CHARS + 1];
    int16_t len, cap;
    int16_t first, last, pos;
    bool insert, touched, replace_first;
};

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

int16_t cursor_column(const Edit& e) { return sum(e.col, e.pos - e.first); }

void ring_bell() { fputc(CHAR_BELL, stderr); }

// Cells from text index `from` to the end of the view.
void draw_from(const Edit& e, int16_t from) {
    for (int16_t i = from; i <= e.last; ++i)
        vid_put_cell(e.row, sum(e.col, i - e.first), i < e.len ? e.text[i] : VID_BLANK, e.attr);
}

void view_at(Edit& e, int16_t first) {
    e.first = first;
    e.last = sum(first, e.width - 1);
}

void empty_text(Edit& e) {
    memset(e.text, 0, sizeof e.text);
    e.len = 0;
    vid_fill_blanks(e.row, e.col, 1, e.width, e.attr);
}

void delete_at_cursor(Edit& e) {
    if (e.pos >= e.len) return;
    memmove(e.text + e.pos, e.text + e.pos + 1, static_cast<size_t>(e.len - e.pos));
    --e.len;
    draw_from(e, e.pos);
}

void cursor_left(Edit& e) {
    if (e.pos == e.first) {
        view_at(e, sum(e.first, -1));
        draw_from(e, e.first);
    }
    --e.pos;
}

// A typed character, or (`retyped`) the one under the cursor entered again by Right, which
// skips the picture and never inserts.
void enter_character(Edit& e, uint16_t key, bool retyped) {
    if (e.replace_first && !e.touched) {
        empty_text(e);
        e.touched = true;
    }
    // Key code 0 (a key word without ASCII or scan code) is no character either: stored, it
    // would end the text.
    if (key > KEY_LAST_CHARACTER || key == 0) return;
    const char ch = static_cast<char>(key);

    const char kept = e.text[e.pos];
    e.text[e.pos] = ch;
    const bool accepted = retyped || picture_accepts(e.text, e.picture, e.pos) != 0;
    e.text[e.pos] = kept;
    if (!accepted) {
        ring_bell();
        return;
    }

    // A character that goes in changes the text: Enter then reports it changed.
    e.touched = true;
    const bool inserting = e.insert && !retyped && e.pos < e.len;
    if (e.pos == e.cap - 1) {
        // The buffer's last place: whatever was there is replaced, also in insert mode.
        e.text[e.pos] = ch;
        e.len = e.cap;
        vid_put_cell(e.row, cursor_column(e), ch, e.attr);
        return;
    }
    if (inserting) {
        // A full buffer loses its last character: the text never outgrows the caller's
        // buffer.
        const int16_t kept_len = e.len < e.cap ? e.len : sum(e.cap, -1);
        memmove(e.text + e.pos + 1, e.text + e.pos, static_cast<size_t>(kept_len - e.pos));
        e.len = sum(kept_len, 1);
    } else if (e.pos == e.len) {
        ++e.len;
    }
    e.text[e.pos] = ch;
    if (e.pos == e.last) {
        view_at(e, sum(e.first, 1));
        draw_from(e, e.first);
    } else if (inserting) {
        draw_from(e, e.pos);
    } else {
        vid_put_cell(e.row, cursor_column(e), ch, e.attr);
    }
    ++e.pos;
}

bool form_key_result(uint16_t key, int16_t& result) {
    for (const FormKey& entry : FORM_KEYS)
        if (entry.key == key) {
            result = entry.result;
            return true;
        }
    return false;
}

// Handles one key; true when it ends the edit with `result`.
bool handle_key(Edit& e, uint16_t key, const char* caller_text, int16_t& result) {
    if (form_mode != 0 && form_key_result(key, result)) return true;
    switch (key) {
    case KEY_ENTER:
    case KEY_CTRL_J:
        result = e.touched ? EDIT_CHANGED : EDIT_UNTOUCHED;
        return true;
    case KEY_ESC:
        for (int16_t i = 0; i < e.width; ++i)
            vid_put_cell(e.row, sum(e.col, i), i < e.cap ? caller_text[i] : VID_BLANK, e.attr);
        result = EDIT_CANCEL;
        return true;
    case KEY_CTRL_Y:
        empty_text(e);
        view_at(e, 0);
        e.pos = 0;
        return false;
    case KEY_INSERT:
        e.insert = !e.insert;
        if (e.insert)
            vid_set_cursor_shape(CURSOR_BLOCK_START, CURSOR_DEFAULT_END, 1);
        else
            cursor_default();
        return false;
    default:
        break;
    }

    // The rest are keys of the text: each counts as touching it, Right included, so that
    // moving into a number before typing keeps it.
    const bool touches = key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_HOME ||
                            key == KEY_END || key == KEY_LEFT || key == KEY_RIGHT ||
                            key == KEY_CTRL_END || key == KEY_CTRL_HOME;
    if (touches) e.touched = true;
    switch (key) {
    case KEY_BACKSPACE:
        // At the first character there is nothing to the left: the one under the cursor goes.
        if (e.pos > 0) cursor_left(e);
        delete_at_cursor(e);
        break;
    case KEY_DELETE:
        delete_at_cursor(e);
        break;
    case KEY_HOME:
        e.pos = e.first;
        break;
    case KEY_END:
        if (e.len > 0) e.pos = e.last < e.len ? e.last : sum(e.len, -1);
        break;
    case KEY_LEFT:
        if (e.pos >= 1) cursor_left(e);
        break;
    case KEY_RIGHT:
        if (e.pos != e.cap - 1)
            enter_character(e, e.pos < e.len ? static_cast<uint8_t>(e.text[e.pos]) : VID_BLANK, true);
        break;
    case KEY_CTRL_END:
        view_at(e, e.len >= e.width ? sum(e.len, -e.width) : 0);
        draw_from(e, e.first);
        e.pos = e.len > 0 ? sum(e.len, -1) : 0;
        break;
    case KEY_CTRL_HOME:
        view_at(e, 0);
        draw_from(e, 0);
        e.pos = 0;
        break;
    default:
        enter_character(e, key, false);
        break;
    }
    return false;
}

}  // namespace

int16_t text_edit(int16_t row, int16_t col, char* buffer, const char* picture, int16_t width,
                  int16_t attr, int16_t replace_first) {
    if (buffer == nullptr) return EDIT_CANCEL;
    const size_t cap = strlen(buffer);
    if (cap == 0 || cap > static_cast<size_t>(EDIT_BUFFER_CHARS)) return EDIT_CANCEL;

    Edit e = {};
    e.row = row;
    e.col = col;
    e.cap = static_cast<int16_t>(cap);
    // A field given no width (none of its own, no label to take one from) shows its whole
    // buffer, as it is drawn; a view of no columns would show nothing typed and put the
    // cursor left of the field.
    e.width = width >= 1 && width < e.cap ? width : e.cap;
    e.attr = attr;
    e.picture = picture;
    e.replace_first = replace_first != 0;

    cursor_default();
    vid_set_cursor_pos(row, col);
    const uint16_t attr_before = vid_attr_at_cursor();
    memcpy(e.text, buffer, cap);
    e.len = e.cap;
    view_at(e, 0);
    draw_from(e, 0);

    int16_t result = EDIT_CHANGED;
    for (;;) {
        vid_set_cursor_pos(row, cursor_column(e));
        if (handle_key(e, get_key(), buffer, result)) break;
    }

    if (result >= 0) memcpy(buffer, e.text, static_cast<size_t>(e.len) + 1);
    vid_set_attrs(row, col, e.width, static_cast<int16_t>(attr_before));
    cursor_default();
    cursor_park();
    return result;
}

int16_t win_text_edit(int16_t row, int16_t col, char* buffer, const char* picture,
                      int16_t width, int16_t attr, int16_t replace_first) {
    const Window* w = current_window;
    if (w == nullptr) return EDIT_CANCEL;
    return text_edit(sum(row, w->inner_top), sum(col, w->inner_left), buffer, picture, width, attr,
                     replace_first);
}
