// Input fields against the simulated PC: layouts from tag lists, drawing, the keys of
// buttons and lists, and window_show running a form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "textwin/big5_texts.h"
#include "textwin/forms/field.h"
#include "textwin/forms/field_edit.h"
#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;
using window_test::cell_of;

constexpr int16_t WINDOW_ATTR = 0x1F;

// A window at top 2, left 10: field rows are 3 + row, columns 11 + col (12 + col with a
// 16-byte border).
Window* open_window(const char* border = BORDER_SINGLE) {
    // The take-over has to be open before the window is made. The window is not shown here, so a
    // test can draw a single field by hand or let window_show draw and run them together.
    screen_open(1, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 14, WIN_WIDTH, 50, WIN_ATTR, WINDOW_ATTR,
                  WIN_BORDER, border, WIN_END);
    return w;
}

// Gathers the states in item order so that a test can compare the whole list at once. A field
// without items gives an empty vector.
std::vector<int16_t> states_of(const Field* f) {
    std::vector<int16_t> states;
    for (int i = 0; i < f->item_count; ++i) states.push_back(f->items[i].state);
    return states;
}

TEST(FieldCreate, LabelAboveOrBesideTheInputArea) {
    struct Case {
        const char* name;
        const char* border;
        int16_t input_row;  // -1: not given
        int16_t expect_row, expect_col;
        int label_screen_col, input_screen_row, input_screen_col;
    };
    // With no input row the input goes one row below the label, 1 + 1 = 2, and keeps its column.
    // Beside the label it starts after the text and one blank: 4 + 4 + 1 = 9, which is screen
    // column 11 + 9 = 20, or 12 + 9 = 21 in the wide frame.
    const Case cases[] = {
        {.name = "label above",
         .border = BORDER_SINGLE,
         .input_row = -1,
         .expect_row = 2,
         .expect_col = 4,
         .label_screen_col = 15,
         .input_screen_row = 5,
         .input_screen_col = 15},
        {.name = "label beside",
         .border = BORDER_SINGLE,
         .input_row = 1,
         .expect_row = 1,
         .expect_col = 9,
         .label_screen_col = 15,
         .input_screen_row = 4,
         .input_screen_col = 20},
        {.name = "wide frame",
         .border = BORDER_BIG5_SINGLE,
         .input_row = 1,
         .expect_row = 1,
         .expect_col = 9,
         .label_screen_col = 16,
         .input_screen_row = 4,
         .input_screen_col = 21},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        Window* w = open_window(c.border);
        char buffer[] = "abcdef";
        // Tags are variadic arguments, so a pair cannot be left out at run time; that takes two
        // calls. The table's -1 picks the first call and is not itself passed as a row.
        Field* f = c.input_row < 0
                       ? field_create(w, FLD_ROW, 1, FLD_COL, 4, FLD_LABEL, "Name", FLD_KIND, FIELD_TEXT,
                                      FLD_ITEMS, buffer, nullptr, FLD_WIDTH, 6, FLD_ATTR, 0x30, FLD_END)
                       : field_create(w, FLD_ROW, 1, FLD_COL, 4, FLD_LABEL, "Name", FLD_KIND, FIELD_TEXT,
                                      FLD_ITEMS, buffer, nullptr, FLD_WIDTH, 6, FLD_ATTR, 0x30,
                                      FLD_INPUT_ROW, c.input_row, FLD_END);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->input_row, c.expect_row);
        EXPECT_EQ(f->input_col, c.expect_col);
        EXPECT_EQ(f->height, 2) << "one item and the label";
        field_draw(f);
        EXPECT_EQ(pc.text(4, c.label_screen_col, 4), "Name");
        // FLD_ATTR colours the input area alone. The label keeps its default, 0x70, although 0x30
        // was given.
        EXPECT_EQ(pc.attr(4, c.label_screen_col), 0x70);
        EXPECT_EQ(pc.text(c.input_screen_row, c.input_screen_col, 6), "abcdef");
        EXPECT_EQ(pc.attrs(c.input_screen_row, c.input_screen_col, 6), std::vector<uint8_t>(6, 0x30));
    });
}

TEST(FieldCreate, DefaultsListAndFailures) {
    Pc pc;
    EXPECT_EQ(field_create(nullptr, FLD_ROW, 1, FLD_END), nullptr);
    Window* w = open_window();
    // Tags and values are read in turn, so a tag without a value must not swallow what follows. If
    // FLD_CHECK did, FLD_KIND would be lost as its value and FIELD_INTEGER would be read as a tag.
    Field* a = field_create(w, FLD_CHECK, FLD_KIND, FIELD_INTEGER, 0x7777, FLD_INT_VALUE, 4, FLD_INT_VALUE, 6,
                            FLD_INT_MIN, -2, FLD_INT_MAX, 9, FLD_END);
    // Real values have to be written as doubles, 8.0 and not 8: a variadic call does not convert
    // an int to the double that is read from the list.
    Field* b = field_create(w, FLD_REAL_VALUE, 2.5, FLD_REAL_MIN, -1.0, FLD_REAL_MAX, 8.0, FLD_KIND, FIELD_REAL,
                            FLD_END);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Fields join the window's chain at its end, so creation order is the order in which `next`
    // leads from one to the other.
    EXPECT_EQ(w->field_count, 2);
    EXPECT_EQ(w->first_field, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->window, w);
    EXPECT_EQ(a->kind, FIELD_INTEGER) << "FLD_CHECK and unknown tags take no value";
    EXPECT_EQ(a->value.integer, 6) << "the last of a tag given twice";
    EXPECT_EQ(a->min.integer, -2);
    EXPECT_EQ(a->max.integer, 9);
    EXPECT_EQ(a->attr, 7);
    EXPECT_EQ(a->label_attr, 0x70);
    // With no position, label or items given, the input area stays at the interior's origin and
    // the height is 0.
    EXPECT_EQ(a->input_row, 0);
    EXPECT_EQ(a->input_col, 0);
    EXPECT_EQ(a->height, 0);
    EXPECT_EQ(b->value.real, 2.5);
    EXPECT_EQ(b->min.real, -1.0);
    EXPECT_EQ(b->max.real, 8.0);
}

TEST(FieldCreate, RadioListWidthStatesAndDrawing) {
    Pc pc;
    Window* w = open_window();
    char one[] = "one", three[] = "three";
    // The states run up to the closing -1, so -1 itself cannot be a state in the list. No width is
    // given: it comes out as 5 for "three" plus 4 for the mark and its blank, 9 in all.
    Field* f = field_create(w, FLD_ROW, 3, FLD_COL, 2, FLD_KIND, FIELD_RADIO, FLD_ITEMS, one, three, nullptr,
                            FLD_STATES, 0, 7, -1, FLD_ATTR, 0x4F, FLD_END);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 9) << "longest item 5, plus its mark";
    EXPECT_EQ(f->height, 2);
    EXPECT_EQ(states_of(f), (std::vector<int16_t>{0, 0})) << "a radio state other than 0 or 1 becomes 0";
    // In field_set this tag is followed by an item index, while field_create takes the same tag
    // without a value. Index 1 checks "three".
    field_set(f, FLD_CHECK, 1, FLD_END);
    field_draw(f);
    EXPECT_EQ(pc.text(6, 13, 9), "[ ] one  ");
    EXPECT_EQ(pc.text(7, 13, 9), "[X] three");
    EXPECT_EQ(pc.attrs(6, 13, 9), std::vector<uint8_t>(9, 0x4F));
    EXPECT_EQ(pc.attr(6, 22), 7) << "nothing past the width";
}

// A check list made without a width is as wide as a radio list of the same items: its
// highlight then covers the items while they are edited.
TEST(FieldCreate, CheckListWidthComesFromItsLongestItem) {
    const auto case_name = [&](const int16_t kind) { return "kind " + std::to_string(kind); };
    // Kind 0 is the check list. 0x7777 stands for a kind that is not defined, and is expected to
    // get the same width and highlight.
    testing_support::for_each_case({int16_t(0), int16_t(0x7777), FIELD_RADIO}, case_name, [&](const int16_t kind) {
        Pc pc;
        Window* w = open_window();
        char one[] = "one", three[] = "three";
        Field* f = field_create(w, FLD_ROW, 3, FLD_COL, 2, FLD_KIND, kind, FLD_ITEMS, one, three, nullptr, FLD_ATTR,
                                0x4F, FLD_END);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 9) << "longest item 5, plus its mark";
        field_draw(f);
        // Down is queued before editing starts, so by the time the hook looks, the highlight has
        // moved to the second item, on row 3 + 3 + 1 = 7.
        pc.type("<Down>");
        pc.when_waiting([&] {
            // The highlight is the field's attribute with the bits of 0x78 turned over: 0x4F
            // becomes 0x37. It covers 9 cells from column 13, so column 22 keeps the window's
            // background.
            EXPECT_EQ(pc.attrs(7, 13, 9), std::vector<uint8_t>(9, 0x4F ^ 0x78));
            EXPECT_EQ(pc.attr(7, 22), 7);
            pc.type("<Esc>");
        });
        with_keys([&] { EXPECT_EQ(field_edit(f), FORM_CANCEL); });
    });
}

TEST(FieldDraw, NumbersAndButtons) {
    Pc pc;
    Window* w = open_window();
    char caption[] = " OK ";
    Field* number = field_create(w, FLD_KIND, FIELD_INTEGER, FLD_WIDTH, 5, FLD_INT_VALUE, -42, FLD_END);
    Field* real = field_create(w, FLD_ROW, 1, FLD_KIND, FIELD_REAL, FLD_WIDTH, 8, FLD_DECIMALS, 2,
                               FLD_REAL_VALUE, 3.5, FLD_END);
    Field* button = field_create(w, FLD_ROW, 3, FLD_COL, 5, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 4,
                                 FLD_ITEMS, caption, nullptr, FLD_ATTR, 0x2F, FLD_END);
    field_draw(number);
    field_draw(real);
    field_draw(button);
    // Numbers stand at the right of their width: -42 fills 3 of 5 cells, and 3.5 with two decimals
    // becomes "3.50" and fills 4 of 8.
    EXPECT_EQ(pc.text(3, 11, 5), "  -42");
    EXPECT_EQ(pc.text(4, 11, 8), "    3.50");
    EXPECT_EQ(pc.text(6, 16, 4), " OK ");
    EXPECT_EQ(pc.attrs(6, 16, 4), std::vector<uint8_t>(4, 0x2F));
    // The window's background becomes the shadow's foreground, on black: 0x1F >> 4 = 0x01.
    const uint8_t shadow = WINDOW_ATTR >> 4;
    // The button covers columns 16 to 19 of row 6. Its shadow takes the cell to the right, column
    // 20, and on the row below columns 17 to 20, one column over from the button.
    EXPECT_EQ(pc.cell(6, 20), cell_of(0xDF, shadow));
    for (int col = 17; col <= 20; ++col) EXPECT_EQ(pc.cell(7, col), cell_of(0xDC, shadow)) << col;
    EXPECT_EQ(pc.cell(7, 16), window_test::BLANK_CELL) << "the shadow starts one column in";
}

TEST(FieldSet, TagsItemsAndIndexesOutside) {
    Pc pc;
    Window* w = open_window();
    char a[] = "a", b[] = "b", c[] = "c";
    Field* f = field_create(w, FLD_ITEMS, a, b, c, nullptr, FLD_STATES, 1, 0, 1, -1, FLD_END);
    // The tags are carried out in order on {1, 0, 1}. Unchecking item 0 gives {0, 0, 1}, checking
    // item 1 gives {0, 1, 1}, index 3 is outside and ignored, and FLD_STATES here takes an index
    // and a state, so 2, 0 gives {0, 1, 0}.
    field_set(f, FLD_UNCHECK, 0, FLD_CHECK, 1, FLD_CHECK, 3, FLD_INT_VALUE, 2, FLD_STATES, 2, 0, FLD_END);
    EXPECT_EQ(states_of(f), (std::vector<int16_t>{0, 1, 0}));
    EXPECT_EQ(f->value.integer, 2);
    // FLD_ROW belongs to field_create. Here it stops the reading, so the FLD_CHECK, 0 after it has
    // no effect and item 0 stays unchecked.
    field_set(f, FLD_ROW, FLD_CHECK, 0, FLD_END);
    EXPECT_EQ(states_of(f), (std::vector<int16_t>{0, 1, 0})) << "a tag field_set does not take ends the list";
    field_set(f, FLD_REAL_VALUE, 1.5, FLD_END);
    EXPECT_EQ(f->value.real, 1.5);
    // Of these calls the first alone has a usable target. The index 3 is one past the last item,
    // and -1 and the null field must be ignored too.
    field_set_item(f, 0, 1);
    field_set_item(f, 3, 1);
    field_set_item(f, -1, 1);
    field_set_item(nullptr, 0, 1);
    EXPECT_EQ(states_of(f), (std::vector<int16_t>{1, 1, 0}));
}

TEST(FieldEdit, ListKeys) {
    struct Case {
        const char* what;
        int16_t kind;
        std::vector<int16_t> states;
        // The item to start on when none is checked. A checked item goes first: "check: space
        // toggles back" has 0 here, but starts on item 1 and is expected to end there.
        int16_t value;
        const char* keys;
        int16_t result;
        std::vector<int16_t> states_after;
        // The item the highlight was on when editing ended, after Esc too. Esc restores the states
        // but not this: "radio: esc restores" puts the check back on item 0 and still ends with 2.
        int16_t value_after;
    };
    // Kind 0 is a check list, in which several items may be checked at once; in a radio list Space
    // moves the one check to another item.
    const int16_t CHECK = 0;
    // Movement wraps both ways with all four arrows: "<Left><Right><Right>" goes from 0 to 2, back
    // to 0 and on to 1. Enter, Tab and Esc end the edit with different results, and other keys,
    // such as the x after Space, do nothing.
    const Case cases[] = {
        {.what = "check: space checks",
         .kind = CHECK,
         .states = {0, 0, 0},
         .value = 0,
         .keys = "<Down><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 1, 0},
         .value_after = 1},
        {.what = "check: space toggles back",
         .kind = CHECK,
         .states = {0, 1, 0},
         .value = 0,
         .keys = "<Space><Space><Tab>",
         .result = FORM_NEXT,
         .states_after = {0, 1, 0},
         .value_after = 1},
        {.what = "check: esc restores",
         .kind = CHECK,
         .states = {0, 0, 1},
         .value = 0,
         .keys = "<Home><Space><Down><Space><Esc>",
         .result = FORM_CANCEL,
         .states_after = {0, 0, 1},
         .value_after = 1},
        {.what = "check: up from the first",
         .kind = CHECK,
         .states = {0, 0, 0},
         .value = 0,
         .keys = "<Up><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 0, 1},
         .value_after = 2},
        {.what = "check: down from the last",
         .kind = CHECK,
         .states = {0, 0, 1},
         .value = 0,
         .keys = "<Down><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {1, 0, 1},
         .value_after = 0},
        {.what = "check: left and right wrap too",
         .kind = CHECK,
         .states = {0, 0, 0},
         .value = 0,
         .keys = "<Left><Right><Right><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 1, 0},
         .value_after = 1},
        {.what = "check: end",
         .kind = CHECK,
         .states = {0, 0, 0},
         .value = 0,
         .keys = "<End><Space>x<Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 0, 1},
         .value_after = 2},
        {.what = "radio: space moves the check",
         .kind = FIELD_RADIO,
         .states = {1, 0, 0},
         .value = 0,
         .keys = "<Down><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 1, 0},
         .value_after = 1},
        {.what = "radio: starts on the checked item",
         .kind = FIELD_RADIO,
         .states = {0, 0, 1},
         .value = 0,
         .keys = "<Up><Space><Enter>",
         .result = FORM_ACCEPT,
         .states_after = {0, 1, 0},
         .value_after = 1},
        {.what = "radio: esc restores",
         .kind = FIELD_RADIO,
         .states = {1, 0, 0},
         .value = 0,
         .keys = "<End><Space><Esc>",
         .result = FORM_CANCEL,
         .states_after = {1, 0, 0},
         .value_after = 2},
    };
    const auto case_name = [&](const Case& c) { return std::string(c.what) + ": " + c.keys; };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        Window* w = open_window();
        char a[] = "alpha", b[] = "beta", g[] = "gamma";
        // The states are passed by index, so a case must list exactly three, one for each item;
        // the -1 after them closes the list.
        Field* f = field_create(w, FLD_ROW, 2, FLD_COL, 1, FLD_KIND, c.kind, FLD_WIDTH, 9, FLD_ITEMS, a, b, g,
                                nullptr, FLD_STATES, c.states[0], c.states[1], c.states[2], -1,
                                FLD_INT_VALUE, c.value, FLD_END);
        field_draw(f);
        pc.type(c.keys);
        int16_t result = -99;
        with_keys([&] { result = field_edit(f); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(states_of(f), c.states_after);
        EXPECT_EQ(f->value.integer, c.value_after);
        // The field is at row 2, column 1, so item i is on screen row 3 + 2 + i and its mark
        // starts at column 11 + 1 = 12. The X stands between the brackets, at column 13.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pc.ch(5 + i, 13), c.states_after[i] ? 'X' : ' ') << "mark of item " << i;
            EXPECT_EQ(pc.attrs(5 + i, 12, 9), std::vector<uint8_t>(9, 7)) << "no highlight left";
        }
        // form_mode is 1 while the list waits for a key, as the next test sees, and has to be 0
        // again whichever key ended the edit.
        EXPECT_EQ(form_mode, 0);
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(FieldEdit, ListHighlightsTheCurrentItem) {
    Pc pc;
    Window* w = open_window();
    char a[] = "alpha", b[] = "beta";
    Field* f = field_create(w, FLD_KIND, 0, FLD_WIDTH, 9, FLD_ATTR, 0x17, FLD_ITEMS, a, b, nullptr, FLD_END);
    field_draw(f);
    pc.type("<Down>");
    pc.when_waiting([&] {
        // The first item must be back in 0x17 while the second is highlighted, so moving takes the
        // old highlight away before the next wait.
        EXPECT_EQ(pc.attrs(4, 11, 9), std::vector<uint8_t>(9, 0x17 ^ 0x78));
        EXPECT_EQ(pc.attr(3, 11), 0x17);
        EXPECT_EQ(form_mode, 1);
        pc.type("<Esc>");
    });
    with_keys([&] { EXPECT_EQ(field_edit(f), FORM_CANCEL); });
}

TEST(FieldEdit, ButtonKeys) {
    struct Case {
        int16_t state;
        const char* keys;
        int16_t result;
    };
    const auto case_name = [&](const Case& c) { return std::string(c.keys) + " state " + std::to_string(c.state); };
    // Space answers by the button's state: 0 accepts and 1 cancels. Enter accepts even with state
    // 1, and Esc cancels even with state 0. Tab moves on, and a and Down are passed over.
    testing_support::for_each_case({Case{0, "<Space>", FORM_ACCEPT}, Case{1, "<Space>", FORM_CANCEL},
                                    Case{0, "<Tab>", FORM_NEXT}, Case{1, "<Enter>", FORM_ACCEPT},
                                    Case{0, "<Esc>", FORM_CANCEL}, Case{0, "a<Down><Tab>", FORM_NEXT}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        Window* w = open_window();
        char caption[] = "Go";
        Field* f = field_create(w, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 2, FLD_ATTR, 0x2F, FLD_ITEMS, caption,
                                nullptr, FLD_STATES, c.state, -1, FLD_END);
        field_draw(f);
        pc.type(c.keys);
        with_keys([&] { EXPECT_EQ(field_edit(f), c.result); });
        // The attribute is compared after the edit has ended, so a highlight left on the button
        // would fail here.
        EXPECT_EQ(pc.attrs(3, 11, 2), std::vector<uint8_t>(2, 0x2F));
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(FieldEdit, NothingToEditCancels) {
    Pc pc;
    Window* w = open_window();
    // A list without items has nothing to highlight, so the edit is cancelled before a key is read
    // and the Enter stays queued.
    Field* empty = field_create(w, FLD_KIND, 0, FLD_END);
    pc.type("<Enter>");
    EXPECT_EQ(field_edit(empty), FORM_CANCEL);
    EXPECT_EQ(field_edit(nullptr), FORM_CANCEL);
    EXPECT_TRUE(pc.keys_left());
}

// A form of a text, an integer and two buttons, OK (state 0) and Cancel (state 1).
struct Form {
    Window* w = nullptr;
    // The text field edits this array in place, and the buttons take their captions from the
    // arrays below. A Form must therefore stay where it is while its window is in use: fields of a
    // copy would still refer to the first one's arrays.
    char name[7] = "      ";
    Field* text = nullptr;
    Field* number = nullptr;
    Field* ok = nullptr;
    Field* cancel = nullptr;
    char ok_caption[5] = " OK ";
    char cancel_caption[9] = " Cancel ";
    // The order of creation is the order Tab follows: text, number, OK, Cancel, and then the text
    // again.
    Form() {
        w = open_window();
        text = field_create(w, FLD_ROW, 1, FLD_COL, 2, FLD_LABEL, "Name", FLD_INPUT_ROW, 1, FLD_KIND, FIELD_TEXT,
                            FLD_WIDTH, 6, FLD_ITEMS, name, nullptr, FLD_END);
        // The bounds are 1 to 10 and the starting value is 5, so a case can type one number that
        // is accepted and one that is refused.
        number = field_create(w, FLD_ROW, 3, FLD_COL, 2, FLD_LABEL, "Count", FLD_INPUT_ROW, 3, FLD_KIND,
                              FIELD_INTEGER, FLD_WIDTH, 3, FLD_INT_VALUE, 5, FLD_INT_MIN, 1, FLD_INT_MAX, 10,
                              FLD_END);
        ok = field_create(w, FLD_ROW, 6, FLD_COL, 2, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 4, FLD_ITEMS, ok_caption,
                          nullptr, FLD_END);
        cancel = field_create(w, FLD_ROW, 6, FLD_COL, 10, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 8, FLD_ITEMS,
                              cancel_caption, nullptr, FLD_STATES, 1, -1, FLD_END);
    }
};

TEST(WindowShowForm, LoopOfTabEnterAndEsc) {
    struct Case {
        const char* keys;
        int16_t result;
        const char* name;
        int16_t count;
    };
    // In the case with 12, the number is above the maximum of 10, so the first Tab after it does
    // not leave the field. Space and 4 then change the entry to 4, and the next Tab goes on to OK.
    // In "<Tab>3<Esc>" the 3 is dropped and the count stays 5.
    const Case cases[] = {
        {"hi<Tab>7<Tab><Space>", 1, "hi    ", 7},
        {"hi<Enter><Enter><Enter>", 1, "hi    ", 5},            // Enter leaves an editor for the next field
        {"hi<Tab><Tab><Tab><Space>", 0, "hi    ", 5},           // the cancel button
        {"<Esc>", 0, "      ", 5},
        {"<Tab>3<Esc>", 0, "      ", 5},
        {"<Tab><Tab><Tab><Tab>x<Tab><Tab><Enter>", 1, "x     ", 5},  // past the last field to the first
        {"<Tab>12<Tab><Space>4<Tab><Enter>", 1, "      ", 4},   // Tab only after the bounds test
        {"<Tab><Tab><Right><Space>", 1, "      ", 5},          // keys a button ignores
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.keys); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        Form form;
        pc.type(c.keys);
        int16_t result = -99;
        // Output to stderr while the form runs is captured and thrown away, so it is not part of
        // the test. Google Test allows one capture at a time, so it has to be ended before the
        // next case starts one.
        testing::internal::CaptureStderr();
        with_keys([&] { result = window_show(form.w); });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(form.name, c.name);
        EXPECT_EQ(form.number->value.integer, c.count);
        EXPECT_EQ(form_mode, 0);
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(WindowShowForm, DrawsEveryFieldBeforeTheFirstKey) {
    Pc pc;
    Form form;
    pc.when_waiting([&] {
        // The form's first field is on row 3 + 1 = 4, column 11 + 2 = 13: 4 letters, a blank and 6
        // empty cells make 11. For the number it is 5 letters, a blank and the 5 at the right of 3
        // cells, 9 in all.
        EXPECT_EQ(pc.text(4, 13, 11), "Name       ");
        EXPECT_EQ(pc.text(6, 13, 9), "Count   5");
        EXPECT_EQ(pc.text(9, 13, 4), " OK ");
        EXPECT_EQ(pc.text(9, 21, 8), " Cancel ");
        pc.type("<Esc>");
    });
    with_keys([&] { EXPECT_EQ(window_show(form.w), 0); });
}

// A text field given neither a width nor a label edits its whole buffer, as it is drawn;
// Enter then moves on to the OK button, whose Enter accepts the form.
TEST(WindowShowForm, TextFieldWithoutWidthOrLabelEditsItsWholeBuffer) {
    struct Case {
        const char* keys;
        int16_t result;
        const char* text;
    };
    // Typing replaces the character at the cursor, so xy over "abcd" leaves "xycd". End goes to
    // the last character and not past it, so z replaces the d. Esc brings back the text from
    // before the edit.
    const Case cases[] = {
        {"<Enter><Enter>", 1, "abcd"},
        {"xy<Enter><Enter>", 1, "xycd"},
        {"<End>z<Tab><Enter>", 1, "abcz"},
        {"x<Esc>", 0, "abcd"},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.keys); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        Window* w = open_window();
        char buffer[] = "abcd";
        char ok_caption[] = " OK ";
        // With no FLD_WIDTH the width has to come from the 4 characters in the buffer. Row 1 and
        // column 2 put its first cell at (4, 13), where the cells are read below.
        field_create(w, FLD_ROW, 1, FLD_COL, 2, FLD_KIND, FIELD_TEXT, FLD_ITEMS, buffer, nullptr, FLD_END);
        field_create(w, FLD_ROW, 4, FLD_COL, 2, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 4, FLD_ITEMS, ok_caption, nullptr,
                     FLD_END);
        pc.type(c.keys);
        int16_t result = -99;
        with_keys([&] { result = window_show(w); });
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(pc.text(4, 13, 4), c.text) << "the field's cells";
        EXPECT_FALSE(pc.keys_left());
    });
}

// The caller reads a form's results after window_show and after window_close; closing the
// window leaves the fields to the caller, who releases them with their own call.
TEST(FieldLifetime, FieldsOutliveTheirWindowUntilReleased) {
    Pc pc;
    auto form = std::make_unique<Form>();
    pc.type("hi<Tab>7<Tab><Space>");
    int16_t result = -99;
    with_keys([&] { result = window_show(form->w); });
    // Closing cuts the fields loose from the window and sets their `window` to null, but leaves
    // items, values and links as they were, so the results can still be read from them.
    window_close(form->w);
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(form->text->items[0].text, "hi    ");
    EXPECT_EQ(form->number->value.integer, 7);
    EXPECT_EQ(form->cancel->items[0].state, 1);
    EXPECT_EQ(form->text->next, form->number) << "the chain stays as it was";
    for (const Field* f : {form->text, form->number, form->ok, form->cancel}) EXPECT_EQ(f->window, nullptr);
    // Without a window a field draws nothing and edits nothing.
    const std::vector<uint16_t> before = pc.screen();
    // The null window has to be noticed before the position is worked out, since there is no
    // interior left to count from. The edit is cancelled in the same way as for a field with
    // nothing in it.
    field_draw(form->number);
    pc.type("<Enter>");
    EXPECT_EQ(field_edit(form->number), FORM_CANCEL);
    EXPECT_EQ(pc.screen(), before);
    // A release takes the fields after this one in the chain with it, so releasing the first
    // covers the four, and their pointers must not be used again. The null call after it has to be
    // harmless.
    field_release(form->text);
    field_release(nullptr);
}

TEST(FieldLifetime, ReleasingPartOfAnOpenWindowsChainLeavesTheRest) {
    Pc pc;
    Form form;
    // OK is the third of four fields, and Cancel after it goes too. The window's count drops to 2
    // and the number becomes the end of the chain.
    field_release(form.ok);
    EXPECT_EQ(form.w->field_count, 2);
    EXPECT_EQ(form.number->next, nullptr);
    // With two fields left, the first Tab goes from the text to the number and the second back to
    // the text, where Esc ends the form.
    pc.type("<Tab><Tab><Esc>");
    with_keys([&] { EXPECT_EQ(window_show(form.w), 0); });
    EXPECT_EQ(pc.text(9, 13, 4), "    ") << "the released buttons are not drawn";
    EXPECT_FALSE(pc.keys_left()) << "the loop went round the two fields left";
    // Releasing from the first field empties the window. Its first_field and field_count have to
    // be cleared with it, or window_show would go on to fields that no longer exist.
    field_release(form.text);
    EXPECT_EQ(form.w->first_field, nullptr);
    EXPECT_EQ(form.w->field_count, 0);
    EXPECT_EQ(window_show(form.w), 0) << "a window without fields";
}

}  // namespace
