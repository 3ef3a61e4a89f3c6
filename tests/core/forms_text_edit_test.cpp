// The one-line editor and its pictures against the simulated PC: keys typed into the BIOS
// buffer, then the buffer, the result and the cells of the field checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "textwin/forms/picture.h"
#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/window.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;
using window_test::cell_of;

// Runs the one-line text editor over a table of key scripts and checks the buffer, the result
// code, the cells, and the cursor it leaves behind. The editor changes the caller's buffer in
// place and takes its capacity from the length of the text already there, so a case's starting
// text also fixes how long the result may become. Screen states that exist only during an edit are
// checked from hooks that run when the key buffer is empty. The last test calls the picture check
// directly, without screen or keys.
constexpr int ROW = 5;
constexpr int COL = 10;
constexpr int16_t FIELD_ATTR = 0x1F;
constexpr uint8_t SCREEN_ATTR = 0x4E;  // the cells' attribute before the edit
// The cursor position holds the row in the high byte and the column in the low one, so this is row
// 255, column 255, off the screen.
constexpr uint16_t PARKED = 0xFFFF;

// One edit: the inputs from keys to replace_first, then what must be true afterwards. The text in
// buffer is also the capacity: "abc" has three places, and typing at the last one replaces it
// instead of adding a fourth.
struct EditCase {
    const char* keys;
    const char* buffer;
    // The widest view wanted. The view is never wider than the buffer: 10 over the five characters
    // "abc  " shows five cells, and 0 or -3 shows the whole text.
    int16_t width;
    const char* picture;
    // With 1, a character typed as the first key clears the old text, so 7 on "   5" gives "7".
    // After a Right the text stays, so 3 on "12" gives "13".
    int16_t replace_first;
    // Tells whether keys acted on the text, not whether the text differs. Four Rights and Enter
    // give EDIT_CHANGED with every letter as before, while Ctrl+Y and Enter give EDIT_UNTOUCHED
    // with an empty buffer. A caller must not take EDIT_UNTOUCHED as proof that the old text is
    // still there.
    int16_t result;
    const char* edited;   // the buffer afterwards
    const char* visible;  // the field's cells afterwards, as wide as the view
};

// Names a case by all its inputs and none of its expected values, as cases with the same keys
// differ in buffer, width or picture.
std::string describe(const EditCase& c) {
    return std::string("keys ") + c.keys + " on \"" + c.buffer + "\" width " + std::to_string(c.width) +
           " picture \"" + c.picture + "\" replace_first " + std::to_string(c.replace_first);
}

// Runs one edit over a row of cells that show the attribute it must give back.
int16_t run_edit(Pc& pc, char* buffer, const EditCase& c) {
    // The whole row is filled, not just the field, so that a dot next to the view shows that the
    // editor wrote nothing beyond it.
    for (int col = 0; col < 80; ++col) pc.set_cell(ROW, col, cell_of('.', SCREEN_ATTR));
    // Typed before the edit starts, so a script has to fit the BIOS buffer of 15 keys.
    pc.type(c.keys);
    int16_t result = -99;
    with_keys([&] { result = text_edit(ROW, COL, buffer, c.picture, c.width, FIELD_ATTR, c.replace_first); });
    return result;
}

// Ten letters in a view of four leave six columns to scroll, enough to tell keys that move within
// the view from keys that move through the text.
const char A_TO_J[] = "abcdefghij";

// Home and End work on the view, Ctrl+Home and Ctrl+End on the text. Five Rights put the cursor on
// f with "cdef" in view; Home goes to c, so H gives "abHdefghij". End from the start goes to d,
// the view's last column, and after E the cursor moves on and scrolls the view to "bcEe". In
// insert mode the capacity still holds: Del turns "abcd" into "bcd", X makes it "Xbcd", and Y
// pushes the d out, giving "XYbc".
const EditCase EDIT_CASES[] = {
    // Enter at once: untouched, the text given back as it was.
    {.keys = "<Enter>",
     .buffer = "abc  ",
     .width = 10,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_UNTOUCHED,
     .edited = "abc  ",
     .visible = "abc  "},
    {.keys = "<C-J>",
     .buffer = "abc",
     .width = 3,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_UNTOUCHED,
     .edited = "abc",
     .visible = "abc"},
    // The view of ten letters four wide scrolls with the cursor and comes back.
    {.keys = "<Right><Right><Right><Right><Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = A_TO_J,
     .visible = "bcde"},
    {.keys = "<Right><Right><Right><Right>X<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcdXfghij",
     .visible = "cdXf"},
    {.keys = "<Right><Right><Right><Right><C-Home><Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = A_TO_J,
     .visible = "abcd"},
    {.keys = "<Right><Right><Right><Right><C-Home>Z<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "Zbcdefghij",
     .visible = "Zbcd"},
    {.keys = "<Right><Right><Right><Right><Right><Home>H<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abHdefghij",
     .visible = "Hdef"},
    {.keys = "<C-End>X<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcdefghiX",
     .visible = "ghiX"},
    {.keys = "<C-End><Left><Left><Left><Left>Q<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcdeQghij",
     .visible = "Qghi"},
    {.keys = "<End>E<Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcEefghij",
     .visible = "bcEe"},
    // Overwrite at the buffer's last place replaces it each time; the cursor stays.
    {.keys = "<End>xyz<Enter>",
     .buffer = "abc",
     .width = 3,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abz",
     .visible = "abz"},
    {.keys = "<Right><Right><Right><Right>k<Enter>",
     .buffer = "abc",
     .width = 3,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abk",
     .visible = "abk"},
    // Backspace at the first character deletes it; elsewhere the one on the left.
    {.keys = "<Bksp><Enter>",
     .buffer = "abc",
     .width = 3,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "bc",
     .visible = "bc "},
    {.keys = "<Right><Right><Bksp><Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "acd",
     .visible = "acd "},
    {.keys = "<Right><Del><Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "acd",
     .visible = "acd "},
    {.keys = "<C-End><Left><Left><Left><Bksp><Bksp><Enter>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcdghij",
     .visible = "ghij"},
    // Esc gives back the text as it was, on the screen too.
    {.keys = "xy<Del><Esc>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CANCEL,
     .edited = "abcd",
     .visible = "abcd"},
    {.keys = "<C-Y><Esc>",
     .buffer = A_TO_J,
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CANCEL,
     .edited = A_TO_J,
     .visible = "abcd"},
    // Insert mode: a full buffer loses its last character, never grows.
    {.keys = "<Ins>X<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "Xabc",
     .visible = "Xabc"},
    {.keys = "<Del><Ins>XY<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "XYbc",
     .visible = "XYbc"},
    {.keys = "<Ins><Ins>X<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "Xbcd",
     .visible = "Xbcd"},
    {.keys = "<C-Y>ac<Left><Ins>b<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abc",
     .visible = "abc "},
    // Ctrl+Y empties the text and touches nothing; Right past the end adds a blank.
    {.keys = "<C-Y>xy<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "xy",
     .visible = "xy  "},
    {.keys = "<C-Y><Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_UNTOUCHED,
     .edited = "",
     .visible = "    "},
    {.keys = "<C-Y>a<Right>b<Enter>",
     .buffer = "abcd",
     .width = 4,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "a b",
     .visible = "a b "},
    // The first typed character replaces the old text; a cursor key first keeps it.
    {.keys = "7<Enter>",
     .buffer = "   5",
     .width = 4,
     .picture = "9",
     .replace_first = 1,
     .result = EDIT_CHANGED,
     .edited = "7",
     .visible = "7   "},
    {.keys = "<Right>3<Enter>",
     .buffer = "12",
     .width = 2,
     .picture = "9",
     .replace_first = 1,
     .result = EDIT_CHANGED,
     .edited = "13",
     .visible = "13"},
    {.keys = "<Enter>",
     .buffer = "   5",
     .width = 4,
     .picture = "9",
     .replace_first = 1,
     .result = EDIT_UNTOUCHED,
     .edited = "   5",
     .visible = "   5"},
    // Pictures: refused characters change nothing.
    {.keys = "a<Enter>",
     .buffer = "12",
     .width = 2,
     .picture = "9",
     .replace_first = 0,
     .result = EDIT_UNTOUCHED,
     .edited = "12",
     .visible = "12"},
    {.keys = "-<Enter>",
     .buffer = "12",
     .width = 2,
     .picture = "9",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "-2",
     .visible = "-2"},
    {.keys = "aA<Enter>",
     .buffer = "xy",
     .width = 2,
     .picture = "A",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "Ay",
     .visible = "Ay"},
    {.keys = "1x<Enter>",
     .buffer = "ab",
     .width = 2,
     .picture = "9X",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "1x",
     .visible = "1x"},
    // Without form mode Tab is a character like any other.
    {.keys = "<Tab><Enter>",
     .buffer = "ab",
     .width = 2,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "\tb",
     .visible = "\tb"},
    // Extended keys the editor has no use for are ignored.
    {.keys = "<F1>b<Enter>",
     .buffer = "ab",
     .width = 2,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "bb",
     .visible = "bb"},
    // A width below 1 (a field given none) shows the whole buffer.
    {.keys = "x<Enter>",
     .buffer = "abc",
     .width = 0,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "xbc",
     .visible = "xbc"},
    {.keys = "<End>z<Enter>",
     .buffer = "abcde",
     .width = -3,
     .picture = "",
     .replace_first = 0,
     .result = EDIT_CHANGED,
     .edited = "abcdz",
     .visible = "abcdz"},
};

// Every case gets a new Pc and a new copy of its text, so no cursor shape, key or edited letter
// passes from one case to the next.
TEST(TextEdit, KeysViewAndResults) {
    testing_support::for_each_case(EDIT_CASES, [&](const EditCase& c) {
        Pc pc;
        char buffer[300];
        // The editor writes into the buffer it is given, and the texts in the table are constant,
        // so it must work on a copy. The 300 bytes are only room for that copy: no size is passed,
        // and the editor goes by the text's length.
        std::strcpy(buffer, c.buffer);
        EXPECT_EQ(run_edit(pc, buffer, c), c.result);
        EXPECT_STREQ(buffer, c.edited);
        // Taken from the expected cells, since width may be 0, negative or more than the view
        // really has.
        const int shown = static_cast<int>(std::strlen(c.visible));
        EXPECT_EQ(pc.text(ROW, COL, shown), c.visible);
        EXPECT_EQ(pc.attrs(ROW, COL, shown), std::vector<uint8_t>(shown, SCREEN_ATTR))
            << "the field's cells get their attribute back";
        // For "abc  " with width 10 this is column 15, which a view of the full width would have
        // overwritten.
        EXPECT_EQ(pc.cell(ROW, COL + shown), cell_of('.', SCREEN_ATTR)) << "nothing past the view";
        EXPECT_EQ(pc.cursor_pos(), PARKED);
        // Cases such as "<Ins>X<Enter>" end while insert mode is on, so the editor has to set the
        // normal shape again on its way out.
        EXPECT_EQ(pc.cursor_type(), 0x0F11);
        EXPECT_FALSE(pc.keys_left());
    });
}

// No key is typed beforehand, so the hook runs at the editor's first wait, with the field drawn
// and nothing edited yet. Seven cells are read: one on each side of the field and the five of the
// buffer, although the width asked for is 10.
TEST(TextEdit, WhileEditingTheFieldShowsInItsAttributeOnlyAsWideAsTheBuffer) {
    Pc pc;
    for (int col = 0; col < 80; ++col) pc.set_cell(ROW, col, cell_of('.', SCREEN_ATTR));
    char buffer[] = "abc  ";
    pc.when_waiting([&] {
        EXPECT_EQ(pc.text(ROW, COL - 1, 7), ".abc  .");
        EXPECT_EQ(pc.attrs(ROW, COL - 1, 7),
                  (std::vector<uint8_t>{SCREEN_ATTR, FIELD_ATTR, FIELD_ATTR, FIELD_ATTR, FIELD_ATTR,
                                        FIELD_ATTR, SCREEN_ATTR}));
        EXPECT_EQ(pc.cursor_pos(), (ROW << 8) | COL);
        pc.type("<Esc>");
    });
    with_keys([&] { text_edit(ROW, COL, buffer, "", 10, FIELD_ATTR, 0); });
}

// The shape can be seen only during the edit, so each Ins is followed by a wait. The start line is
// the high byte: 0x0F11 becomes 0x0011 in insert mode and comes back with the second Ins.
TEST(TextEdit, InsertModeShowsABlockCursor) {
    Pc pc;
    char buffer[] = "ab";
    pc.type("<Ins>");
    pc.when_waiting([&] {
        EXPECT_EQ(pc.cursor_type(), 0x0011) << "start line 0, the default end line";
        pc.type("<Ins>");
        pc.when_waiting([&] {
            EXPECT_EQ(pc.cursor_type(), 0x0F11);
            pc.type("<Enter>");
        });
    });
    with_keys([&] { text_edit(ROW, COL, buffer, "", 2, FIELD_ATTR, 0); });
    EXPECT_FALSE(pc.keys_left());
}

// The screen column is COL plus the cursor's place in the text minus the first place in view.
// After four Rights that is 10 + 4 - 1 = 13, and after Ctrl+Home both places are 0, which brings
// it back to 10.
TEST(TextEdit, CursorFollowsTheViewAsItScrolls) {
    Pc pc;
    char buffer[] = "abcdefghij";
    pc.type("<Right><Right><Right><Right>");
    pc.when_waiting([&] {
        EXPECT_EQ(pc.cursor_pos(), (ROW << 8) | (COL + 3)) << "on e, the view's last column";
        EXPECT_EQ(pc.text(ROW, COL, 4), "bcde");
        pc.type("<C-Home>");
        pc.when_waiting([&] {
            EXPECT_EQ(pc.cursor_pos(), (ROW << 8) | COL);
            EXPECT_EQ(pc.text(ROW, COL, 4), "abcd");
            pc.type("<Enter>");
        });
    });
    with_keys([&] { text_edit(ROW, COL, buffer, "", 4, FIELD_ATTR, 0); });
}

// In form mode these keys leave the field, and the code tells the caller which way to go. The x
// typed first shows that leaving this way keeps the edit, unlike Esc. With form mode off, a Tab
// would have been written into the text.
TEST(TextEdit, FormModeKeysEndTheEditWithTheirCodes) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.keys); };
    testing_support::for_each_case({Case{"x<Tab>", EDIT_TAB}, Case{"x<Up>", EDIT_UP}, Case{"x<Down>", EDIT_DOWN},
                                    Case{"x<C-Left>", EDIT_WORD_LEFT}, Case{"x<C-Right>", EDIT_WORD_RIGHT}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        char buffer[] = "ab";
        pc.type(c.keys);
        // A global that the editor reads, so it is on only around the call. Since with_keys
        // catches the exception for missing keys, the line that sets it to 0 also runs when a
        // script is too short.
        form_mode = 1;
        int16_t result = -99;
        with_keys([&] { result = text_edit(ROW, COL, buffer, "", 2, FIELD_ATTR, 0); });
        form_mode = 0;
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, "xb") << "the text is kept on every result but Esc";
    });
}

// The limits are 1 to 256 characters: an empty text has no place to type in, and 257 is one too
// many. A refusal must come before the first cell is drawn and the first key is read.
TEST(TextEdit, BuffersItCannotTakeAreRefusedWithoutDrawing) {
    Pc pc;
    char empty[] = "";
    std::string too_long(257, 'a');
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    // Serves two purposes: it must still be in the buffer after the three refused calls, and it
    // then ends the edit of the longest text accepted.
    pc.type("<Enter>");
    EXPECT_EQ(text_edit(ROW, COL, empty, "", 4, FIELD_ATTR, 0), EDIT_CANCEL);
    EXPECT_EQ(text_edit(ROW, COL, too_long.data(), "", 4, FIELD_ATTR, 0), EDIT_CANCEL);
    EXPECT_EQ(text_edit(ROW, COL, nullptr, "", 4, FIELD_ATTR, 0), EDIT_CANCEL);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_TRUE(pc.keys_left()) << "no key was read";

    std::string longest(256, 'b');
    with_keys([&] { EXPECT_EQ(text_edit(ROW, COL, longest.data(), "", 4, FIELD_ATTR, 0), EDIT_UNTOUCHED); });
}

TEST(TextEdit, WindowEntryIsRelativeToTheInterior) {
    Pc pc;
    screen_open(1, 7, 0);
    char buffer[] = "abc";
    // A screen alone is not enough: until a window has been created the call is refused and the
    // buffer stays "abc".
    EXPECT_EQ(win_text_edit(0, 0, buffer, "", 3, FIELD_ATTR, 0), EDIT_CANCEL) << "no current window";
    Window* w = nullptr;
    // No border is named, yet the interior begins one row and one column inside the window, at row
    // 4, column 21. Position 1, 2 is therefore row 5, column 23 on the screen.
    window_create(&w, WIN_TOP, 3, WIN_LEFT, 20, WIN_HEIGHT, 5, WIN_WIDTH, 30, WIN_END);
    pc.type("Z<Enter>");
    with_keys([&] { EXPECT_EQ(win_text_edit(1, 2, buffer, "", 3, FIELD_ATTR, 0), EDIT_CHANGED); });
    EXPECT_STREQ(buffer, "Zbc");
    EXPECT_EQ(pc.text(5, 23, 3), "Zbc");
}

// The check looks at the character at index in the buffer and at the picture character for that
// place, or the last one if the picture is shorter. With "X9" and "aab", place 2 falls under the
// 9, which refuses the b.
TEST(Picture, EachPictureCharacterAcceptsItsClass) {
    struct Case {
        const char* picture;
        const char* buffer;
        // The place in the buffer to judge; the characters before it do not count, as "aab" is
        // refused at 2 for its b alone.
        int16_t index;
        int16_t accepts;
    };
    // Neighbouring entries mark where one class ends: # takes digits but no sign, S takes a sign
    // but no point, 9 takes both. A refuses \xC4 where L accepts it, and an empty picture takes
    // any byte.
    const Case cases[] = {
        {"", "\xB0", 0, 1},     {"#", "7", 0, 1},     {"#", "-", 0, 0},     {"9", "5", 0, 1},
        {"9", "+", 0, 1},       {"9", "-", 0, 1},     {"9", ".", 0, 1},     {"9", "a", 0, 0},
        {"F", ".", 0, 1},       {"F", "e", 0, 0},     {"A", "A", 0, 1},     {"A", "a", 0, 0},
        {"A", "\xC4", 0, 0},    {"L", "\xC4", 0, 1},  {"S", "+", 0, 1},     {"S", ".", 0, 0},
        {"X", "~", 0, 1},       {"X", "\x80", 0, 0},  {"Y", "n", 0, 1},     {"Y", "Y", 0, 1},
        {"Y", "x", 0, 0},       {"Z", "q", 0, 1},     {"Z", "Q", 0, 1},     {"Z", "4", 0, 1},
        {"Z", "_", 0, 0},       {"Z", "\xE9", 0, 0},  {"?", "\xFF", 0, 1},
        // The last picture character stands for every later place.
        {"9X", "1a", 1, 1},     {"9X", "1aa", 2, 1},  {"9X", "1a\x90", 2, 0}, {"X9", "a12", 2, 1},
        {"X9", "aab", 2, 0},
    };
    const auto case_name = [&](const Case& c) {
        return std::string("picture \"") + c.picture + "\" index " + std::to_string(c.index);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(picture_accepts(c.buffer, c.picture, c.index), c.accepts);
    });
    // Kept out of the table because case_name appends the picture to a std::string, which must not
    // be done with a null pointer. A null picture accepts the character, as an empty one does.
    EXPECT_EQ(picture_accepts("a", nullptr, 0), 1);
}

}  // namespace
