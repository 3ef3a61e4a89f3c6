// Input fields: records, tag lists and drawing, and their hooks in the window core.
#include "textwin/forms/field.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "textwin/bios_video.h"
#include "textwin/forms/field_edit.h"

namespace {

constexpr int16_t FIELD_ATTR_DEFAULT = 7;
constexpr int16_t FIELD_LABEL_ATTR_DEFAULT = 0x70;
constexpr int16_t FIELD_POSITION_UNSET = -1;
constexpr int FIELD_STATES_END = -1;
// Room beside a list item's text for its mark: "[", mark, "]" and a blank.
constexpr int16_t LIST_MARK_COLUMNS = 4;
constexpr char MARKS[] = " X";  // by item state
constexpr uint8_t BUTTON_SHADOW_BELOW = 0xDC;  // lower half block
constexpr uint8_t BUTTON_SHADOW_RIGHT = 0xDF;  // upper half block
// One list item's line; the screen row holds no more.
constexpr size_t ITEM_LINE_BYTES = VID_COLUMNS + 1;
// A number's text: field widths stay within the screen row.
constexpr size_t NUMBER_TEXT_BYTES = VID_COLUMNS + 1;

struct IntTag {
    int16_t tag;
    int16_t Field::*field;
};

struct NumberTag {
    int16_t tag;
    FieldNumber Field::*field;
    bool real;  // the value travels as a double
};

constexpr IntTag INT_TAGS[] = {
    {FLD_ROW, &Field::row},
    {FLD_COL, &Field::col},
    {FLD_HEIGHT, &Field::height},
    {FLD_WIDTH, &Field::width},
    {FLD_ATTR, &Field::attr},
    {FLD_INPUT_ROW, &Field::input_row},
    {FLD_INPUT_COL, &Field::input_col},
    {FLD_KIND, &Field::kind},
    {FLD_DECIMALS, &Field::decimals},
    {FLD_LABEL_ATTR, &Field::label_attr},
};

constexpr NumberTag NUMBER_TAGS[] = {
    {FLD_INT_VALUE, &Field::value, false},
    {FLD_REAL_VALUE, &Field::value, true},
    {FLD_INT_MAX, &Field::max, false},
    {FLD_INT_MIN, &Field::min, false},
    {FLD_REAL_MAX, &Field::max, true},
    {FLD_REAL_MIN, &Field::min, true},
};

// What FLD_ITEMS and FLD_STATES carried, until the item array is made.
struct ItemTags {
    char* texts[FIELD_MAX_ITEMS];
    int16_t text_count;
    int16_t states[FIELD_MAX_ITEMS];
    int16_t longest;
};

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

// Every kind but the four of their own is a list: the radio list, and the check list for
// any other value.
bool is_list(int16_t kind) {
    return kind != FIELD_TEXT && kind != FIELD_INTEGER && kind != FIELD_REAL && kind != FIELD_BUTTON;
}

const IntTag* int_tag(int16_t tag) {
    for (const IntTag& entry : INT_TAGS)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

const NumberTag* number_tag(int16_t tag) {
    for (const NumberTag& entry : NUMBER_TAGS)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

void read_number(Field* field, const NumberTag& entry, va_list& args) {
    FieldNumber& number = field->*(entry.field);
    if (entry.real)
        number.real = va_arg(args, double);
    else
        number.integer = static_cast<int16_t>(va_arg(args, int));
}

// Sub-lists are read to their end, entries past FIELD_MAX_ITEMS passed over, so that the
// tags after them are still found.
void read_item_texts(ItemTags& items, va_list& args) {
    items.text_count = 0;
    items.longest = 1;
    while (char* text = va_arg(args, char*)) {
        if (items.text_count == FIELD_MAX_ITEMS) continue;
        items.texts[items.text_count++] = text;
        const int16_t length = static_cast<int16_t>(strlen(text));
        if (length > items.longest) items.longest = length;
    }
}

void read_item_states(ItemTags& items, va_list& args) {
    memset(items.states, 0, sizeof items.states);
    int16_t count = 0;
    for (int state; (state = va_arg(args, int)) != FIELD_STATES_END;)
        if (count < FIELD_MAX_ITEMS) items.states[count++] = static_cast<int16_t>(state);
}

void read_create_tags(Field* field, ItemTags& items, va_list& args) {
    for (;;) {
        const int16_t tag = static_cast<int16_t>(va_arg(args, int));
        if (tag == FLD_END) return;
        if (const IntTag* entry = int_tag(tag))
            field->*(entry->field) = static_cast<int16_t>(va_arg(args, int));
        else if (const NumberTag* entry = number_tag(tag))
            read_number(field, *entry, args);
        else if (tag == FLD_ITEMS)
            read_item_texts(items, args);
        else if (tag == FLD_STATES)
            read_item_states(items, args);
        else if (tag == FLD_LABEL)
            field->label = va_arg(args, const char*);
    }
}

int16_t label_length(const Field* field) {
    return field->label != nullptr ? static_cast<int16_t>(strlen(field->label)) : 0;
}

void place_input_area(Field* field) {
    if (field->input_row < 0) field->input_row = sum(field->row, field->label != nullptr ? 1 : 0);
    if (field->input_col == FIELD_POSITION_UNSET) {
        const int16_t length = label_length(field);
        // On the label's row the input area follows the label and a blank.
        field->input_col = field->input_row == field->row && length > 0 ? sum(field->col, length + 1)
                                                                        : field->col;
    }
}

bool make_items(Field* field, const ItemTags& items) {
    if (items.text_count == 0) return true;
    field->items = static_cast<ListItem*>(calloc(static_cast<size_t>(items.text_count), sizeof(ListItem)));
    if (field->items == nullptr) return false;
    field->item_count = items.text_count;
    for (int16_t i = 0; i < items.text_count; ++i) {
        field->items[i].text = items.texts[i];
        int16_t state = items.states[i];
        if (field->kind == FIELD_RADIO && state != 0 && state != 1) state = 0;
        field->items[i].state = state;
    }
    // A list without a width gets room for its longest item and its mark: radio and check
    // lists alike, or the check list's highlight would cover no cell.
    if (is_list(field->kind) && field->width < 1) field->width = sum(items.longest, LIST_MARK_COLUMNS);
    if (field->width < label_length(field)) field->width = label_length(field);
    return true;
}

void append(Window* window, Field* field) {
    if (window->first_field == nullptr) {
        window->first_field = field;
    } else {
        Field* last = window->first_field;
        while (last->next != nullptr) last = last->next;
        last->next = field;
    }
    ++window->field_count;
    // The core shows and closes windows without knowing fields; a window getting one is
    // where the forms layer hands it its part.
    window_fields_show = form_run;
    window_fields_detach = field_detach_all;
}

bool has_item(const Field* field, int16_t index) {
    return field != nullptr && field->items != nullptr && index >= 0 && index < field->item_count;
}

char mark_of(int16_t state) { return MARKS[state != 0 ? 1 : 0]; }

void draw_text_area(const Field* field, int16_t r, int16_t c, const char* text) {
    vid_put_string(r, c, text, field->attr);
    if (field->width > 0) vid_set_attrs(r, c, field->width, field->attr);
}

void draw_button(const Field* field, int16_t r, int16_t c) {
    if (field->items != nullptr) vid_put_string(r, c, field->items[0].text, field->attr);
    const int16_t shadow = static_cast<int16_t>(field->window->attr >> 4);
    for (int16_t i = 0; i < field->width; ++i)
        vid_put_cell(sum(r, 1), sum(c, 1 + i), BUTTON_SHADOW_BELOW, shadow);
    vid_put_cell(r, sum(c, field->width), BUTTON_SHADOW_RIGHT, shadow);
}

void draw_list(const Field* field, int16_t r, int16_t c) {
    const int16_t rows = sum(field->height, field->label != nullptr ? -1 : 0);
    if (rows > 0) vid_fill_blanks(r, c, rows, field->width, field->attr);
    char line[ITEM_LINE_BYTES];
    for (int16_t i = 0; i < field->item_count; ++i) {
        snprintf(line, sizeof line, "[%c] %s", mark_of(field->items[i].state), field->items[i].text);
        vid_put_string(sum(r, i), c, line, field->attr);
    }
}

}  // namespace

int16_t field_frame_cols(const Window* window) {
    return window->border != nullptr && strlen(window->border) == BORDER_WIDE_BYTES ? 2 : 1;
}

int16_t field_input_screen_row(const Field* field) {
    return sum(field->window->top, field->input_row + 1);
}

int16_t field_input_screen_col(const Field* field) {
    return sum(field->window->left, field->input_col + field_frame_cols(field->window));
}

Field* field_create(Window* window, ...) {
    if (window == nullptr) return nullptr;
    Field* field = static_cast<Field*>(calloc(1, sizeof(Field)));
    if (field == nullptr) return nullptr;
    field->window = window;
    field->attr = FIELD_ATTR_DEFAULT;
    field->label_attr = FIELD_LABEL_ATTR_DEFAULT;
    field->input_row = FIELD_POSITION_UNSET;
    field->input_col = FIELD_POSITION_UNSET;

    ItemTags items = {};
    va_list args;
    va_start(args, window);
    read_create_tags(field, items, args);
    va_end(args);

    place_input_area(field);
    // A field without its items would have nothing to edit: it is not made at all.
    if (!make_items(field, items)) {
        free(field);
        return nullptr;
    }
    if (field->height < 1 || field->height > field->item_count)
        field->height = sum(field->item_count, field->label != nullptr ? 1 : 0);
    append(window, field);
    return field;
}

void field_set(Field* field, ...) {
    if (field == nullptr) return;
    va_list args;
    va_start(args, field);
    for (bool more = true; more;) {
        const int16_t tag = static_cast<int16_t>(va_arg(args, int));
        switch (tag) {
        case FLD_CHECK:
        case FLD_UNCHECK:
            field_set_item(field, static_cast<int16_t>(va_arg(args, int)), tag == FLD_CHECK ? 1 : 0);
            break;
        case FLD_INT_VALUE:
        case FLD_REAL_VALUE:
            read_number(field, *number_tag(tag), args);
            break;
        case FLD_STATES: {
            const int16_t index = static_cast<int16_t>(va_arg(args, int));
            field_set_item(field, index, static_cast<int16_t>(va_arg(args, int)));
            break;
        }
        default:
            more = false;
            break;
        }
    }
    va_end(args);
}

void field_set_item(Field* field, int16_t index, int16_t state) {
    if (has_item(field, index)) field->items[index].state = state;
}

void field_draw(Field* field) {
    if (field == nullptr || field->window == nullptr) return;
    const Window* w = field->window;
    if (field->label != nullptr)
        vid_put_string(sum(w->top, field->row + 1), sum(w->left, field->col + field_frame_cols(w)),
                       field->label, field->label_attr);
    const int16_t r = field_input_screen_row(field);
    const int16_t c = field_input_screen_col(field);
    char number[NUMBER_TEXT_BYTES];
    switch (field->kind) {
    case FIELD_TEXT:
        draw_text_area(field, r, c, field->items != nullptr ? field->items[0].text : nullptr);
        break;
    // A number is cut at the end of the buffer; a failed conversion leaves the area blank.
    case FIELD_INTEGER:
        if (snprintf(number, sizeof number, "%*d", field->width, field->value.integer) < 0) number[0] = '\0';
        draw_text_area(field, r, c, number);
        break;
    case FIELD_REAL:
        if (snprintf(number, sizeof number, "%*.*f", field->width, field->decimals, field->value.real) < 0)
            number[0] = '\0';
        draw_text_area(field, r, c, number);
        break;
    case FIELD_BUTTON:
        draw_button(field, r, c);
        break;
    default:
        draw_list(field, r, c);
        break;
    }
}

void field_detach_all(Window* window) {
    if (window == nullptr) return;
    for (Field* field = window->first_field; field != nullptr; field = field->next) field->window = nullptr;
    window->first_field = nullptr;
    window->field_count = 0;
}

void field_release(Field* first) {
    if (first == nullptr) return;
    if (Window* window = first->window) {
        if (window->first_field == first) {
            window->first_field = nullptr;
            window->field_count = 0;
        }
        int16_t kept = 1;
        for (Field* field = window->first_field; field != nullptr; field = field->next, ++kept)
            if (field->next == first) {
                field->next = nullptr;
                window->field_count = kept;
                break;
            }
    }
    for (Field* field = first; field != nullptr;) {
        Field* const next = field->next;
        free(field->items);
        free(field);
        field = next;
    }
}
