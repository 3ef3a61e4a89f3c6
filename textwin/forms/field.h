// Input fields of a window: the Field and ListItem records, their tag lists, field_create
// and field_set, and field_draw, which a window's form calls for each field.
#pragma once

#include <stdint.h>

#include "textwin/window.h"

// An item of a field or menu. Fields use only text and state.
struct ListItem {
    char* text;     // the caller's string, not copied; a text field edits it in place
    int16_t state;  // 1 checked (or enabled), 0 not
    int16_t col;
    int16_t row;
};

// A field's number: the integer or the real of its kind, or a list's current item.
union FieldNumber {
    int16_t integer;
    double real;
};

// Rows and columns are relative to the window: the screen row is the window's top + row + 1,
// the screen column its left + col + its frame's columns (2 for a 16-byte border, else 1).
struct Field {
    Field* next;     // null for the window's last field
    Window* window;  // owner
    int16_t row;     // of the label
    int16_t col;
    int16_t height;
    int16_t width;   // of the input area
    int16_t decimals;
    int16_t attr;        // input area
    int16_t label_attr;
    int16_t kind;        // FIELD_*; any other value is a check list
    int16_t input_col;   // input area, same reference as col
    int16_t input_row;
    int16_t item_count;
    FieldNumber value;
    FieldNumber max;
    FieldNumber min;
    ListItem* items;     // a text field's buffer, a button's caption, a list's entries
    const char* label;   // the caller's string, or null
};

// ---- kinds ------------------------------------------------------------------------------
constexpr int16_t FIELD_RADIO = 0x7022;
constexpr int16_t FIELD_TEXT = 0x7023;
constexpr int16_t FIELD_INTEGER = 0x7024;
constexpr int16_t FIELD_REAL = 0x7025;
constexpr int16_t FIELD_BUTTON = 0x7026;

// ---- tags: each followed by its value (int unless said); the list ends with tag 0 ---------
constexpr int16_t FLD_END = 0;
constexpr int16_t FLD_ROW = 0x7001;
constexpr int16_t FLD_COL = 0x7002;
constexpr int16_t FLD_HEIGHT = 0x7003;
constexpr int16_t FLD_WIDTH = 0x7004;
constexpr int16_t FLD_ATTR = 0x7005;
constexpr int16_t FLD_ITEMS = 0x7006;        // strings, ended by a null pointer
constexpr int16_t FLD_INPUT_ROW = 0x7007;
constexpr int16_t FLD_INPUT_COL = 0x7008;
constexpr int16_t FLD_KIND = 0x7009;
constexpr int16_t FLD_CHECK = 0x700A;        // field_set: item index; field_create: no value
constexpr int16_t FLD_UNCHECK = 0x700B;      // as FLD_CHECK
constexpr int16_t FLD_INT_VALUE = 0x7010;
constexpr int16_t FLD_REAL_VALUE = 0x7011;   // double
constexpr int16_t FLD_STATES = 0x7012;       // field_create: ints ended by -1; field_set: index, state
constexpr int16_t FLD_INT_MAX = 0x7013;
constexpr int16_t FLD_INT_MIN = 0x7014;
constexpr int16_t FLD_REAL_MAX = 0x7015;     // double
constexpr int16_t FLD_REAL_MIN = 0x7016;     // double
constexpr int16_t FLD_DECIMALS = 0x7017;
constexpr int16_t FLD_LABEL = 0x7019;        // string
constexpr int16_t FLD_LABEL_ATTR = 0x701A;

constexpr int16_t FIELD_MAX_ITEMS = 20;  // entries of FLD_ITEMS and FLD_STATES that count

// ---- lifetime: fields outlive their window --------------------------------------------------
// The caller reads a form's results from its fields after window_show and after
// window_close, which leaves the fields alone: they lose their window (field_draw and
// field_edit then do nothing with them) and keep their values and items until released.
// Frees `first` and every field after it in its chain, with their item arrays (the item
// texts stay the caller's). A chain still on an open window is taken off it first, so a
// form may also be released before its window closes. Null is ignored.
void field_release(Field* first);
// What window_close does to the window's fields: each is taken off the window, keeping its
// results, with a null window.
void field_detach_all(Window* window);

// Creates a field from the tag list after `window` (ended by FLD_END) and appends it to the
// window's fields. Tags field_create does not take are passed over without a value. Null,
// and the window unchanged, for a null window or when no memory is left.
Field* field_create(Window* window, ...);
// Applies FLD_CHECK, FLD_UNCHECK, FLD_INT_VALUE, FLD_REAL_VALUE and FLD_STATES; any other
// tag ends the list. Item indexes outside the field are ignored. Nothing is redrawn.
void field_set(Field* field, ...);
// State of item `index`, when there is such an item. Nothing is redrawn.
void field_set_item(Field* field, int16_t index, int16_t state);
// Label and input area. Nothing for a null field or one without window.
void field_draw(Field* field);

// Columns of a window's frame as fields count them: 2 for a 16-byte border, else 1 (also
// without a frame).
int16_t field_frame_cols(const Window* window);
// Screen row and column of the field's input area.
int16_t field_input_screen_row(const Field* field);
int16_t field_input_screen_col(const Field* field);
