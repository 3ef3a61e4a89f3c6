// Working in one input field, and the form loop over a window's fields.
#include "textwin/forms/field_edit.h"

#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/keys.h"
#include "textwin/forms/number_edit.h"
#include "textwin/forms/text_edit.h"

namespace {

constexpr int16_t HIGHLIGHT_XOR = 0x78;
constexpr char FIELD_TEXT_PICTURE[] = "X";
constexpr char FIELD_NUMBER_PICTURE[] = "9";
constexpr char MARK_CHECKED = 'X';
constexpr int16_t MARK_COLUMN = 1;  // inside "[ ]"

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

int16_t highlight(int16_t attr) { return static_cast<int16_t>(attr ^ HIGHLIGHT_XOR); }

int16_t editor_result(int16_t result) { return result < 0 ? FORM_CANCEL : FORM_NEXT; }

bool has_item(const Field* f, int16_t index) {
    return f->items != nullptr && index >= 0 && index < f->item_count;
}

// A button whose item is checked is a cancel button.
int16_t edit_button(Field* f, int16_t r, int16_t c) {
    vid_set_attrs(r, c, f->width, highlight(f->attr));
    int16_t result = FORM_CANCEL;
    for (bool done = false; !done;) {
        switch (const uint16_t key = get_key()) {
        case KEY_TAB:
        case KEY_ENTER:
        case KEY_ESC:
            result = static_cast<int16_t>(key);
            done = true;
            break;
        case KEY_SPACE: {
            const int16_t index = f->value.integer;
            result = has_item(f, index) && f->items[index].state != 0 ? FORM_CANCEL : FORM_ACCEPT;
            done = true;
            break;
        }
        default:
            break;
        }
    }
    vid_set_attrs(r, c, f->width, f->attr);
    return result;
}

void draw_mark(const Field* f, int16_t r, int16_t c, int16_t index) {
    vid_put_char(f->items[index].state != 0 ? MARK_CHECKED : VID_BLANK, sum(r, index),
                 sum(c, MARK_COLUMN));
}

void set_state(Field* f, int16_t r, int16_t c, int16_t index, int16_t state) {
    f->items[index].state = state;
    draw_mark(f, r, c, index);
}

int16_t edit_list(Field* f, int16_t r, int16_t c) {
    if (f->item_count <= 0 || f->items == nullptr) return FORM_CANCEL;
    const int16_t count = f->item_count;
    int16_t saved[FIELD_MAX_ITEMS];
    for (int16_t i = 0; i < count; ++i) saved[i] = f->items[i].state;

    int16_t k = has_item(f, f->value.integer) ? f->value.integer : 0;
    for (int16_t i = 0; i < count; ++i)
        if (f->items[i].state == 1) k = i;

    for (;;) {
        vid_set_attrs(sum(r, k), c, f->width, highlight(f->attr));
        const uint16_t key = get_key();
        vid_set_attrs(sum(r, k), c, f->width, f->attr);
        switch (key) {
        case KEY_TAB:
        case KEY_ENTER:
            return static_cast<int16_t>(key);
        case KEY_ESC:
            // The screen follows the records back, not only the states.
            for (int16_t i = 0; i < count; ++i) set_state(f, r, c, i, saved[i]);
            return FORM_CANCEL;
        case KEY_SPACE:
            if (f->kind == FIELD_RADIO) {
                // Every other item is cleared, not only the one at `value`: a list whose value
                // and checked item differ must still end with one item checked.
                for (int16_t i = 0; i < count; ++i)
                    if (i != k) set_state(f, r, c, i, 0);
                set_state(f, r, c, k, 1);
            } else {
                set_state(f, r, c, k, f->items[k].state != 0 ? 0 : 1);
            }
            f->value.integer = k;
            break;
        case KEY_HOME:
            k = 0;
            break;
        case KEY_END:
            k = sum(count, -1);
            break;
        case KEY_UP:
        case KEY_LEFT:
            k = k == 0 ? sum(count, -1) : sum(k, -1);
            break;
        case KEY_DOWN:
        case KEY_RIGHT:
            k = k == count - 1 ? 0 : sum(k, 1);
            break;
        default:
            break;
        }
    }
}

}  // namespace

int16_t field_edit(Field* f) {
    if (f == nullptr || f->window == nullptr) return FORM_CANCEL;
    const int16_t r = field_input_screen_row(f);
    const int16_t c = field_input_screen_col(f);
    form_mode = 1;
    int16_t result;
    switch (f->kind) {
    case FIELD_TEXT:
        result = editor_result(text_edit(r, c, f->items != nullptr ? f->items[0].text : nullptr,
                                         FIELD_TEXT_PICTURE, f->width, f->attr, 0));
        break;
    case FIELD_INTEGER:
        result = editor_result(int_edit(r, c, &f->value.integer, FIELD_NUMBER_PICTURE,
                                        f->min.integer, f->max.integer, f->width, f->attr));
        break;
    case FIELD_REAL:
        result = editor_result(real_edit(r, c, &f->value.real, FIELD_NUMBER_PICTURE, f->min.real,
                                         f->max.real, f->width, f->decimals, f->attr));
        break;
    case FIELD_BUTTON:
        result = edit_button(f, r, c);
        break;
    default:
        result = edit_list(f, r, c);
        break;
    }
    form_mode = 0;
    return result;
}

int16_t form_run(Window* w) {
    Field* field = w->first_field;
    for (int16_t i = 0; i < w->field_count && field != nullptr; ++i, field = field->next)
        field_draw(field);
    field = w->first_field;
    for (;;) {
        switch (field_edit(field)) {
        case FORM_NEXT:
            field = field->next != nullptr ? field->next : w->first_field;
            break;
        case FORM_ACCEPT:
            return 1;
        case FORM_CANCEL:
            return 0;
        default:
            break;  // the same field again
        }
    }
}
