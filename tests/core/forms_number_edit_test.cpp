// The number editors and the range message against the simulated PC: values stored or
// kept, results, the field's cells, and the message on the bottom row.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "textwin/big5_texts.h"
#include "textwin/forms/number_edit.h"
#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/window.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;
using window_test::cell_of;

// Drives the integer and real field editors, and the range message they put up, with typed keys on
// a simulated machine, then checks the stored value, the result code and the screen cells. Keys go
// into the BIOS buffer before an editor starts, so an edit normally runs straight through them.
// Where a test must see the screen halfway, it sets a hook that runs once the buffer is empty,
// checks the cells and types the keys that follow. State kept outside the Pc, such as the range
// label, has to be put back by the test that changes it.
constexpr int ROW = 8;
constexpr int COL = 30;
// Must differ from SCREEN_ATTR, or a cell left in the field's colours after the edit would pass
// the attribute check.
constexpr int16_t FIELD_ATTR = 0x1F;
constexpr uint8_t SCREEN_ATTR = 0x2A;
// "press any key to continue" after the comma, in Big5.
const std::string PRESS_ANY_KEY = ", \xAB\xF6\xA5\xF4\xA4\x40\xC1\xE4\xC4\x7E\xC4\xF2";

// Gives the whole row one known attribute, so that a test can tell whether the editor put back
// what lay under the field. It has to run before the edit, once for every new Pc.
void prepare_row(Pc& pc) {
    for (int col = 0; col < 80; ++col) pc.set_cell(ROW, col, cell_of('.', SCREEN_ATTR));
}

// A value beyond the bounds does not end the edit: 12 with bounds 1..10 brings up the range
// message, the Space answers it, and the editor starts again from the stored 5, which the typed 7
// then replaces. Until a value is accepted the caller's variable keeps its old number, so Esc
// after a refused 12 still leaves 5.
TEST(IntEdit, KeysBoundsAndResults) {
    struct Case {
        const char* keys;  // a key after each range message
        int16_t value, min, max, width;
        int16_t result, stored;
        const char* shown;
    };
    // Three Rights on "   5" reach the digit, so 9 overwrites it; on "  25" they reach the 5, and
    // Backspace removes the 2 on its left, leaving 5. The cursor key first also keeps the old
    // text, which a digit typed first would replace. For 70000 the upper bound is 5000 on purpose:
    // a value wrapped to 4464 would lie inside the bounds, be stored, and fail the case.
    const Case cases[] = {
        {.keys = "<Enter>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_UNTOUCHED,
         .stored = 5,
         .shown = "   5"},
        {.keys = "7<Enter>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 7,
         .shown = "   7"},
        {.keys = "12<Enter><Space>7<Enter>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 7,
         .shown = "   7"},
        {.keys = "12<Enter><Space><Esc>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CANCEL,
         .stored = 5,
         .shown = "   5"},
        {.keys = "<Esc>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CANCEL,
         .stored = 5,
         .shown = "   5"},
        {.keys = "-3<Enter>",
         .value = 0,
         .min = -5,
         .max = 5,
         .width = 3,
         .result = EDIT_CHANGED,
         .stored = -3,
         .shown = " -3"},
        {.keys = "<C-Y><Enter><Space>4<Enter>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 4,
         .shown = "   4"},
        // Out of range as a number, not as what 16 bits would make of it (4464).
        {.keys = "70000<Enter><Space>9<Enter>",
         .value = 5,
         .min = 0,
         .max = 5000,
         .width = 5,
         .result = EDIT_CHANGED,
         .stored = 9,
         .shown = "    9"},
        {.keys = "a8<Enter>",
         .value = 5,
         .min = 1,
         .max = 10,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 8,
         .shown = "   8"},
        {.keys = "<Right><Right><Right>9<Enter>",
         .value = 5,
         .min = 1,
         .max = 100,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 9,
         .shown = "   9"},
        {.keys = "<Right><Right><Right><Bksp><Enter>",
         .value = 25,
         .min = 1,
         .max = 100,
         .width = 4,
         .result = EDIT_CHANGED,
         .stored = 5,
         .shown = "   5"},
    };
    const auto case_name = [&](const Case& c) {
        return std::string("keys ") + c.keys + " value " + std::to_string(c.value) + " bounds " +
               std::to_string(c.min) + ".." + std::to_string(c.max);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        prepare_row(pc);
        pc.type(c.keys);
        int16_t value = c.value;
        // Stays -99 when the keys run out, because the exception leaves int_edit before the
        // assignment.
        int16_t result = -99;
        with_keys([&] { result = int_edit(ROW, COL, &value, "9", c.min, c.max, c.width, FIELD_ATTR); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value, c.stored);
        // The number is right-aligned again after the edit: typing 7 over "   5" in the plain text
        // editor leaves "7   ", while here the field must read "   7".
        EXPECT_EQ(pc.text(ROW, COL, c.width), c.shown);
        EXPECT_EQ(pc.attrs(ROW, COL, c.width), std::vector<uint8_t>(c.width, SCREEN_ATTR));
        // Catches an edit that ends too early: had 12 been accepted at its Enter, the Space, the 7
        // and the last Enter would still be waiting.
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(IntEdit, OutOfRangeShowsTheBoundsOnTheBottomRowAndEditsTheOldValueAgain) {
    Pc pc;
    pc.fill_pattern();
    // Copied before prepare_row, which changes only ROW, so the part from cell 24 * 80 = 1920 on
    // is still what the message will cover and must give back.
    const std::vector<uint16_t> screen_before = pc.screen();
    const std::vector<uint16_t> bottom_before(screen_before.begin() + 24 * 80, screen_before.end());
    prepare_row(pc);
    int16_t value = 5;
    pc.type("12<Enter>");
    // A hook is used up when it runs, so the second stage is set from inside the first. The order
    // is: 12 and Enter are read, the message waits and the outer hook runs, its Space closes the
    // message, the new edit waits and the inner hook runs. Each hook must type at least one key,
    // or the guard ends the edit.
    pc.when_waiting([&] {
        const std::string expected = "valid range 1 <==> 10" + PRESS_ANY_KEY;
        // One cell per byte: 21 for the range and 14 for the ending, so the message fills columns
        // 0 to 34 and column 35 is the first that must be untouched.
        EXPECT_EQ(pc.text(24, 0, int(expected.size())), expected);
        EXPECT_EQ(pc.attrs(24, 0, int(expected.size())), std::vector<uint8_t>(expected.size(), 0x70));
        EXPECT_EQ(pc.cell(24, int(expected.size())), window_test::Pc::pattern(24, int(expected.size())))
            << "the rest of the row keeps what was there";
        pc.type("<Space>");
        pc.when_waiting([&] {
            const std::vector<uint16_t> screen = pc.screen();
            EXPECT_EQ(std::vector<uint16_t>(screen.begin() + 24 * 80, screen.end()), bottom_before);
            EXPECT_EQ(pc.text(ROW, COL, 4), "   5") << "the stored value, edited again";
            pc.type("7<Enter>");
        });
    });
    // The bell goes to stderr. Google Test allows one stderr capture at a time, so each one has to
    // be fetched before another starts.
    testing::internal::CaptureStderr();
    int16_t result = -99;
    with_keys([&] { result = int_edit(ROW, COL, &value, "9", 1, 10, 4, FIELD_ATTR); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a") << "one bell, for the range message";
    EXPECT_EQ(result, EDIT_CHANGED);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(pc.text(ROW, COL, 4), "   7");
}

TEST(RealEdit, KeysBoundsAndResults) {
    struct Case {
        const char* keys;
        double value, min, max;
        int16_t width, decimals;
        int16_t result;
        double stored;
        const char* shown;
    };
    // In "1e" the e has no exponent behind it and adds nothing, so 1 is stored and shown as "
    // 1.00". The 12 before it is above 10 and costs one Space for the message; 2.5 is above 2 in
    // the same way, and the Esc that follows keeps 1.25.
    const Case cases[] = {
        {.keys = "<Enter>",
         .value = 3.5,
         .min = 0,
         .max = 10,
         .width = 8,
         .decimals = 2,
         .result = EDIT_UNTOUCHED,
         .stored = 3.5,
         .shown = "    3.50"},
        {.keys = "2.25<Enter>",
         .value = 3.5,
         .min = 0,
         .max = 10,
         .width = 8,
         .decimals = 2,
         .result = EDIT_CHANGED,
         .stored = 2.25,
         .shown = "    2.25"},
        {.keys = "-1.5<Enter>",
         .value = 3.5,
         .min = -2,
         .max = 10,
         .width = 6,
         .decimals = 1,
         .result = EDIT_CHANGED,
         .stored = -1.5,
         .shown = "  -1.5"},
        {.keys = "12<Enter><Space>1e<Enter>",
         .value = 3.5,
         .min = 0,
         .max = 10,
         .width = 8,
         .decimals = 2,
         .result = EDIT_CHANGED,
         .stored = 1,
         .shown = "    1.00"},
        {.keys = "2.5<Enter><Space><Esc>",
         .value = 1.25,
         .min = 1,
         .max = 2,
         .width = 8,
         .decimals = 2,
         .result = EDIT_CANCEL,
         .stored = 1.25,
         .shown = "    1.25"},
    };
    const auto case_name = [&](const Case& c) {
        return std::string("keys ") + c.keys + " value " + std::to_string(c.value);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        prepare_row(pc);
        pc.type(c.keys);
        double value = c.value;
        int16_t result = -99;
        with_keys([&] {
            result = real_edit(ROW, COL, &value, "9", c.min, c.max, c.width, c.decimals, FIELD_ATTR);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_DOUBLE_EQ(value, c.stored);
        EXPECT_EQ(pc.text(ROW, COL, c.width), c.shown);
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(RealEdit, RangeMessageUsesTheFieldsWidthAndDecimalsAndTheCurrentLabel) {
    Pc pc;
    double value = 1.25;
    // The label is a global pointer, so the old one is kept and set again below. A failed EXPECT
    // does not leave the test, so that line is still reached.
    const char* const label_before = range_label;
    range_label = "between";
    pc.type("2.5<Enter>");
    pc.when_waiting([&] {
        // Each bound is formatted like the field, 8 wide with 2 decimals: 1 becomes "    1.00",
        // which with the separating blank makes five blanks after the label.
        const std::string expected = "between     1.00 <==>     2.00" + PRESS_ANY_KEY;
        EXPECT_EQ(pc.text(24, 0, int(expected.size())), expected);
        // The Space answers the message and the Esc ends the edit that starts again after it.
        pc.type("<Space><Esc>");
    });
    testing::internal::CaptureStderr();
    with_keys([&] { EXPECT_EQ(real_edit(ROW, COL, &value, "9", 1, 2, 8, 2, FIELD_ATTR), EDIT_CANCEL); });
    testing::internal::GetCapturedStderr();
    range_label = label_before;
    EXPECT_EQ(value, 1.25);
}

TEST(RangeError, TextLongerThanTheRowIsCutAtItsEnd) {
    Pc pc;
    pc.fill_pattern();
    const std::string message(100, 'm');
    pc.when_waiting([&] {
        EXPECT_EQ(pc.text(24, 0, 80), std::string(80, 'm'));
        // The 20 characters that do not fit must not scroll the screen, which would move other
        // cells into row 23.
        EXPECT_EQ(pc.cell(23, 79), window_test::Pc::pattern(23, 79));
        pc.type("<Space>");
    });
    testing::internal::CaptureStderr();
    with_keys([&] { range_error(message.c_str()); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pc.cell(24, 0), window_test::Pc::pattern(24, 0));
}

// The press-any-key text is Big5: cut at the row's end, it loses a whole character, never
// half of one.
TEST(RangeError, CutAtTheRowsEndKeepsNoHalfCharacter) {
    Pc pc;
    pc.fill_pattern();
    const std::string message(75, 'm');  // then ", " and the Big5 text from column 77
    const std::string full = message + ", " + BIG5_PRESS_ANY_KEY;
    pc.when_waiting([&] {
        // The 75 letters and ", " fill columns 0 to 76 and the first Big5 character takes 77 and
        // 78. The second would need 79 and 80, so drawing stops after 79 bytes.
        EXPECT_EQ(pc.text(24, 0, 79), full.substr(0, 79));
        EXPECT_EQ(pc.cell(24, 79), window_test::Pc::pattern(24, 79)) << "the lead byte of the next character";
        pc.type("<Space>");
    });
    testing::internal::CaptureStderr();
    with_keys([&] { range_error(message.c_str()); });
    testing::internal::GetCapturedStderr();
}

TEST(NumberEdit, WindowEntriesAreRelativeToTheInterior) {
    Pc pc;
    int16_t number = 3;
    double real = 0.5;
    // With no window open there is nothing to be relative to, so both calls give EDIT_CANCEL
    // without waiting for a key.
    EXPECT_EQ(win_int_edit(0, 0, &number, "9", 0, 9, 2, FIELD_ATTR), EDIT_CANCEL);
    EXPECT_EQ(win_real_edit(0, 0, &real, "9", 0, 9, 4, 1, FIELD_ATTR), EDIT_CANCEL);
    screen_open(1, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 5, WIN_HEIGHT, 6, WIN_WIDTH, 30, WIN_BORDER, BORDER_BIG5_SINGLE, WIN_END);
    // One script serves both edits, so the first must stop reading at its own Enter and leave
    // "4<Enter>" for the second.
    pc.type("8<Enter>4<Enter>");
    with_keys([&] {
        EXPECT_EQ(win_int_edit(1, 3, &number, "9", 0, 9, 2, FIELD_ATTR), EDIT_CHANGED);
        EXPECT_EQ(win_real_edit(2, 3, &real, "9", 0, 9, 4, 1, FIELD_ATTR), EDIT_CHANGED);
    });
    EXPECT_EQ(number, 8);
    EXPECT_EQ(real, 4.0);
    EXPECT_EQ(pc.text(4, 10, 2), " 8") << "interior from row 3, column 7";
    EXPECT_EQ(pc.text(5, 10, 4), " 4.0");
}

TEST(NumberEdit, ValueThatCannotBeEditedIsRefused) {
    Pc pc;
    EXPECT_EQ(int_edit(ROW, COL, nullptr, "9", 0, 9, 2, FIELD_ATTR), EDIT_CANCEL);
    // The value lies inside 0..1e301, so the bounds are not what refuses it. With two decimals it
    // has 301 digits, a point and 2 more, 304 characters in all.
    double huge = 1e300;
    EXPECT_EQ(real_edit(ROW, COL, &huge, "9", 0, 1e301, 8, 2, FIELD_ATTR), EDIT_CANCEL)
        << "its text is longer than the editor takes";
    EXPECT_EQ(huge, 1e300);
}

}  // namespace
