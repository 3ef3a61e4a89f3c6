// The pick list and the message and dialog boxes against the simulated PC: the keys that
// end them, what they show while they wait, and the screen they leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/tones.h"
#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "textwin/big5_texts.h"
#include "textwin/forms/message_box.h"
#include "textwin/forms/pick_list.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;

// Text expected on the screen from (row, col), each cell in `attr`.
struct Shown {
    int row, col;
    std::string text;
    int attr;
};

// Reads the screen and changes nothing, so it can run inside a key-wait hook. An empty list
// compares nothing, which suits a caller that wants just the restoring of the screen checked.
void expect_shown(const Pc& pc, const std::vector<Shown>& shown) {
    const auto case_name = [&](const Shown& s) {
        return "row " + std::to_string(s.row) + " col " + std::to_string(s.col);
    };
    testing_support::for_each_case(shown, case_name, [&](const Shown& s) {
        // The length of the expected string sets how many cells are read, one byte to a cell. An
        // entry may therefore give just the start of a row, as "\xC0\xC4" does for a bottom edge;
        // the cells after it are not compared.
        EXPECT_EQ(pc.text(s.row, s.col, int(s.text.size())), s.text);
        for (size_t i = 0; i < s.text.size(); ++i) EXPECT_EQ(pc.attr(s.row, s.col + int(i)), s.attr) << "cell " << i;
    });
}

// The keys are typed when the box first waits, after what it shows has been checked; the
// screen afterwards must be the one before, all 4,000 bytes.
// `at_wait`, when given, looks at the machine then too.
template <class Run>
void run_box(Pc& pc, const std::string& keys, const std::vector<Shown>& shown, Run run,
             const std::function<void()>& at_wait = {}) {
    // The pattern gives a cell a value that follows from its row and column, so a region put back
    // in the wrong place shows up as a difference. It has to be laid down before `before` is taken
    // and before `run` opens the box.
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    const uint16_t cursor_before = pc.cursor_pos();
    bool waited = false;
    // The hook is set before `run` starts, because `run` comes back after the box has had its
    // keys. Keys queued earlier could close the box before `shown` was compared.
    pc.when_waiting([&] {
        waited = true;
        expect_shown(pc, shown);
        if (at_wait) at_wait();
        pc.type(keys);
    });
    with_keys(run);
    // Without this check a box that returned at once would pass: the comparisons in the hook would
    // not have run, and the screen would be unchanged.
    EXPECT_TRUE(waited) << "the box never waited for a key";
    // A key left over means the box ended too early: a dialog that stopped at Enter in "<Enter>xY"
    // would leave two.
    EXPECT_FALSE(pc.keys_left());
    EXPECT_EQ(pc.screen(), before) << "the screen under the box was not put back";
    EXPECT_EQ(pc.cursor_pos(), cursor_before);
}

// The longest string has 5 characters. A box 12 wide gives the strings 12 - 4 = 8 cells, so the
// highlight must run on past the text: "pear" is expected as 4 letters and 4 blanks.
const char* const FRUITS[] = {"apple", "pear", "plum"};
constexpr int16_t PICK_ATTR = 0x1F;
constexpr int16_t PICK_HILITE = 0x70;

// The callback receives just the index and has no context argument, so it reports through a
// variable at namespace scope. The value outlives a case, which is why the test sets it back to -1
// before each list is run.
int16_t chosen_by_callback = -1;
void remember_choice(int16_t choice) { chosen_by_callback = choice; }

TEST(PickList, KeysMoveWithWrapAndEnterOrEscEnds) {
    struct Case {
        int16_t start;
        const char* keys;
        int16_t result;
        // What the caller's index holds afterwards. It differs from `result` on a cancel: from
        // start 1, "<Down><Esc>" moves the highlight to 2, yet the call returns -1 and the index
        // stays 1.
        int16_t choice_after;
    };
    // With three strings the last index is 2. "<End><Home>x<Enter>" goes from 1 to 2, then to 0,
    // stays there for x and returns 0. Start 7 is taken as 0 and not brought down to the nearest
    // index, 2.
    const Case cases[] = {
        {0, "<Up><Enter>", 2, 2},               // from the first to the last
        {2, "<Down><Enter>", 0, 0},             // from the last to the first
        {0, "<Down><Down><Enter>", 2, 2},
        {1, "<End><Home>x<Enter>", 0, 0},       // other keys change nothing
        {1, "<Down><Esc>", -1, 1},              // Esc leaves the caller's index
        {7, "<Enter>", 0, 0},                   // an index outside the list starts on the first
    };
    const auto case_name = [&](const Case& c) {
        return std::string("start ") + std::to_string(c.start) + " keys " + c.keys;
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        int16_t choice = c.start;
        int16_t result = -99;
        chosen_by_callback = -1;
        run_box(pc, c.keys, {}, [&] {
            result = pick_list(5, 10, FRUITS, 3, 12, &choice, PICK_ATTR, PICK_HILITE, remember_choice);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(choice, c.choice_after);
        // One comparison serves both endings: after Esc the variable still holds the -1 it was
        // reset to, and -1 is also the expected result.
        EXPECT_EQ(chosen_by_callback, c.result) << "on_choose gets the chosen index, and only on Enter";
    });
}

TEST(PickList, ShowsFramedStringsAndMovesTheHighlight) {
    Pc pc;
    int16_t choice = 1;
    // Frame at rows 5-9, columns 10-21; the highlight covers 8 cells from column 12.
    const std::vector<Shown> box = {
        {5, 10, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", PICK_ATTR},
        {6, 10, "\xB3 apple", PICK_ATTR},
        {7, 12, "pear    ", PICK_HILITE},
        {8, 12, "plum    ", PICK_ATTR},
        {9, 10, "\xC0", PICK_ATTR},
    };
    // The steps of run_box are written out here because two waits have to be looked at, and
    // run_box hooks one.
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    pc.when_waiting([&] {
        expect_shown(pc, box);
        // Column 22 is the first past a box that starts at 10 and is 12 wide, so the pattern must
        // still be there.
        EXPECT_EQ(pc.cell(6, 22), window_test::Pc::pattern(6, 22)) << "nothing right of the box";
        pc.type("<Down>");
        // The second hook is set from inside the first, once Down is queued. It runs at the next
        // wait, when Down has been acted on, and so sees the highlight on row 8 where it was on
        // row 7.
        pc.when_waiting([&] {
            expect_shown(pc, {{7, 12, "pear    ", PICK_ATTR}, {8, 12, "plum    ", PICK_HILITE}});
            pc.type("<Enter>");
        });
    });
    with_keys([&] { EXPECT_EQ(pick_list(5, 10, FRUITS, 3, 12, &choice, PICK_ATTR, PICK_HILITE, nullptr), 2); });
    EXPECT_EQ(pc.screen(), before);
}

TEST(PickList, LongStringsAreCutInsideTheFrame) {
    Pc pc;
    const char* const strings[] = {"a string far wider than the box"};
    int16_t choice = 0;
    // The box covers columns 0 to 11: frame at 0 and 11, a blank at 1 and 10, and 8 cells of text
    // at 2 to 9. The 31 characters are cut to the first 8, "a string".
    run_box(pc, "<Enter>", {{3, 0, "\xB3 ", 0x07}, {3, 2, "a string", 0x70}, {3, 10, " \xB3", 0x07}},
            [&] { pick_list(2, 0, strings, 1, 12, &choice, 0x07, 0x70, nullptr); });
}

TEST(PickList, UnusableArgumentsReturnAtOnce) {
    Pc pc;
    int16_t choice = 0;
    // Queued before the calls, so that a list which did wait would take the Enter and fail the
    // check at the end.
    pc.type("<Enter>");
    // The three calls lack the strings, a count and a place for the choice in turn. They answer
    // -1, the same value as Esc, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(pick_list(0, 0, nullptr, 3, 12, &choice, 7, 0x70, nullptr), -1);
    EXPECT_EQ(pick_list(0, 0, FRUITS, 0, 12, &choice, 7, 0x70, nullptr), -1);
    EXPECT_EQ(pick_list(0, 0, FRUITS, 3, 12, nullptr, 7, 0x70, nullptr), -1);
    EXPECT_TRUE(pc.keys_left()) << "no key read";
}

TEST(MessageBox, CentredLinesUnderTheTitle) {
    struct Case {
        const char* name;
        bool program_window;  // over a window of the program's, or with no take-over at all
        std::vector<Shown> shown;
    };
    // Title and two lines: n = 3, w = 7. Centred in 25 x 80: rows 9-13, columns 34-45.
    const std::vector<Shown> on_screen = {
        {9, 34, "\xDA\xC4\xC4Title\xC4\xC4\xC4\xBF", 0x07},
        {10, 34, "\xB3 one      \xB3", 0x07},
        {11, 34, "\xB3 seventh  \xB3", 0x07},
        {12, 34, "\xB3          \xB3", 0x07},
        {13, 34, "\xC0\xC4", 0x07},
    };
    // In the program's 10 x 40 window the same box sits at rows 2-6, columns 14-25.
    const std::vector<Shown> in_window = {
        {2, 14, "\xDA\xC4\xC4Title", 0x07},
        {3, 14, "\xB3 one", 0x07},
        {4, 14, "\xB3 seventh", 0x07},
    };
    // The expected place is half the area's size less half the box's, the latter rounded up: 25/2
    // - 3 = 9 and 80/2 - 6 = 34 on the screen, 10/2 - 3 = 2 and 40/2 - 6 = 14 in the window. The
    // window's size enters into it; its top of 12 and left of 30 do not.
    const Case cases[] = {
        {"no take-over", false, on_screen},
        {"over a window", true, in_window},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        Window* program = nullptr;
        if (c.program_window) {
            // The window is made before run_box lays down its pattern, so what the box must put
            // back is the pattern and not the window's own cells.
            screen_open(0, 7, 0);
            window_create(&program, WIN_TOP, 12, WIN_LEFT, 30, WIN_HEIGHT, 10, WIN_WIDTH, 40, WIN_END);
        }
        int16_t key = 0;
        run_box(pc, "q", c.shown, [&] { key = message_box("Title", "one", "seventh", nullptr); });
        EXPECT_EQ(key, 'q');
        EXPECT_EQ(current_window, program) << "the window current before the box is current again";
        EXPECT_EQ(window_list_head != nullptr, c.program_window) << "only the box's own take-over is given back";
    });
}

TEST(MessageBox, TitleAloneBecomesTheOnlyLineUnderAnEmptyTitle) {
    Pc pc;
    // n = 2, w = 5: rows 10-13, columns 35-44, no title in the top edge.
    const std::vector<Shown> shown = {
        {10, 35, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", 0x07},
        {11, 35, "\xB3 Hello  \xB3", 0x07},
        {12, 35, "\xB3        \xB3", 0x07},
        {13, 35, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", 0x07},
    };
    int16_t key = 0;
    // With no line after it, the title moves down to be the first line and an empty title takes
    // its place. That makes n = 2 and n + 2 = 4 rows: two of frame, the line and a blank one.
    run_box(pc, "<Esc>", shown, [&] { key = message_box("Hello", nullptr); });
    EXPECT_EQ(key, 27);
}

TEST(MessageBox, NullTitleDrawsNothing) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    pc.type("x");
    // A null title gives -1 even though a line follows it. That value differs from the key codes
    // the other tests expect and from the 0 of a dialog that does not wait.
    EXPECT_EQ(message_box(nullptr, "line", nullptr), -1);
    EXPECT_EQ(dialog_box(7, BORDER_SINGLE, 7, 2, nullptr, "line", nullptr), -1);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_TRUE(pc.keys_left());
}

TEST(DialogBox, WaitDecidesWhichKeysEndIt) {
    struct Case {
        int16_t wait;
        const char* keys;
        int16_t result;
    };
    // With wait 2 the first key ends the box. With wait 1 Enter and x are passed over, so
    // "<Enter>xY" takes three keys and returns 'Y' with its case kept. Ctrl-J arrives as 0x0A, a
    // different code from Enter's 13, and does end it.
    const Case cases[] = {
        {2, "x", 'x'},
        {2, "<Enter>", 13},
        {1, "<Enter>xY", 'Y'},
        {1, "y", 'y'},
        {1, "<Enter>N", 'N'},
        {1, "<Esc>", 27},
        {1, "<C-J>", 0x0A},
    };
    // "Go on?" and "ok": n = 3, w = 6: rows 9-14, columns 34-44, interior from (10, 35);
    // the first interior row stays empty.
    const std::vector<Shown> shown = {
        {9, 34, "\xC9\xCD\xCD\xCD\xCD", 0x1B},
        {9, 39, "Q", 15},
        {10, 35, "         ", 0x1E},
        {11, 37, "Go on?", 0x1E},
        {12, 37, "ok", 0x1E},
    };
    const auto case_name = [&](const Case& c) { return "wait " + std::to_string(c.wait) + " keys " + c.keys; };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        int16_t key = 0;
        // The first attribute colours the interior and the second the frame. The title is expected
        // in 15, which is neither of them.
        run_box(pc, c.keys, shown, [&] { key = dialog_box(0x1E, BORDER_DOUBLE, 0x1B, c.wait, "Q", "Go on?", "ok", nullptr); });
        EXPECT_EQ(key, c.result);
    });
}

TEST(DialogBox, WaitZeroClosesAtOnce) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    pc.type("x");
    // The queued x has to survive, as wait 0 reads no key. The box must also have taken itself
    // down by the time the call returns.
    EXPECT_EQ(dialog_box(0x1E, BORDER_SINGLE, 0x1E, 0, "T", "line", nullptr), 0);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_TRUE(pc.keys_left()) << "no key read";
}

TEST(DialogBox, NegativeWaitLeavesTheBoxOnTheScreen) {
    // n = 2, w = 7: rows 9-13, columns 34-45.
    const std::vector<Shown> box = {{9, 34, "\xDA\xC4\xC4\xC4\xC4", 0x1B}, {9, 39, "T", 15}, {11, 37, "left up", 0x1E}};
    {
        SCOPED_TRACE("over the program's take-over");
        Pc pc;
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        screen_open(0, 7, 0);
        pc.type("x");
        EXPECT_EQ(dialog_box(0x1E, BORDER_SINGLE, 0x1B, -1, "T", "left up", nullptr), 0);
        EXPECT_TRUE(pc.keys_left()) << "no key read";
        expect_shown(pc, box);
        ASSERT_NE(current_window, nullptr) << "the box stays in the window list";
        // The test opened no window of its own, so a current window with its top at row 9 can be
        // identified as the box.
        EXPECT_EQ(current_window->top, 9);
        screen_close();
        EXPECT_EQ(pc.screen(), before) << "closed with the others";
    }
    {
        SCOPED_TRACE("before any take-over");
        Pc pc;
        pc.fill_pattern();
        // The position holds the row in the high byte and the column in the low one: 0x0304 is row
        // 3, column 4. The box must put it back although its cells stay on the screen.
        pc.set_cursor(0x0304, 0x0607);
        EXPECT_EQ(dialog_box(0x1E, BORDER_SINGLE, 0x1B, -1, "T", "left up", nullptr), 0);
        expect_shown(pc, box);
        EXPECT_EQ(window_list_head, nullptr) << "no take-over outlives the box";
        EXPECT_EQ(current_window, nullptr);
        EXPECT_EQ(pc.cursor_pos(), 0x0304);
        // Taken with the box still displayed, because this, and not the pattern, is what the later
        // screen_close has to bring back.
        const std::vector<uint16_t> with_box = pc.screen();
        // The application's own take-over is not ignored: it blanks the screen, and gives
        // back the screen it found, box and all.
        screen_open(1, 7, 1);
        ASSERT_NE(window_list_head, nullptr);
        EXPECT_EQ(pc.text(11, 37, 7), "       ");
        Window* w = nullptr;
        EXPECT_NE(window_create(&w, WIN_TOP, 1, WIN_LEFT, 1, WIN_HEIGHT, 3, WIN_WIDTH, 10, WIN_END), nullptr);
        screen_close();
        EXPECT_EQ(pc.screen(), with_box);
    }
}

// The single-line frame of a box at exactly this rectangle, on the screen.
void expect_frame(const Pc& pc, int top, int left, int height, int width) {
    const int bottom = top + height - 1, right = left + width - 1;
    EXPECT_EQ(pc.ch(top, left), 0xDA);
    EXPECT_EQ(pc.ch(top, right), 0xBF);
    EXPECT_EQ(pc.ch(bottom, left), 0xC0);
    EXPECT_EQ(pc.ch(bottom, right), 0xD9);
    // The corner rows are left out, as their cells were compared above. The edges between the
    // corners are not compared, since a title may interrupt the top one.
    for (int row = top + 1; row < bottom; ++row) {
        EXPECT_EQ(pc.ch(row, left), 0xB3) << "row " << row;
        EXPECT_EQ(pc.ch(row, right), 0xB3) << "row " << row;
    }
}

const std::string WIDE(120, 'w');

// However small the window a box is centred in, or long its text, the boxes the library
// places itself are moved and cut to lie on the screen, their texts cut to them.
TEST(BoxPlacement, BoxesLieWhollyOnTheScreen) {
    struct Case {
        const char* name;
        std::function<void()> program;  // the program's screen before the box, if any
        std::function<void()> run;
        int top, left, height, width;  // of the frame
        std::vector<Shown> shown;
    };
    auto window_at = [](int16_t top, int16_t left, int16_t height, int16_t width) {
        // The four numbers are captured by value because the returned function runs later, from
        // the case loop, when the parameters are gone.
        return [=] {
            screen_open(0, 7, 0);
            Window* w = nullptr;
            window_create(&w, WIN_TOP, top, WIN_LEFT, left, WIN_HEIGHT, height, WIN_WIDTH, width, WIN_END);
        };
    };
    // The pick list cases capture this by reference, so it has to outlive `cases`, and the loop
    // sets it back to 0 before a run.
    int16_t choice = 0;
    // A box cut to 80 columns has 78 inside its frame, and 3 of them stay blank, which leaves 75
    // for text. A message box has one blank on the left and two on the right, a dialog the
    // reverse.
    const std::string cut(75, 'w');
    // A place past an edge is moved back by the size of the box. Over the 300 x 300 window the box
    // would start at row 148, column 145, and goes to 25 - 4 = 21 and 80 - 10 = 70. The pick list
    // asked for at (22, 75) goes to 25 - 5 = 20 and 80 - 12 = 68.
    const Case cases[] = {
        // n = 2, w = 5: 4 rows, 10 columns; centred in 3 rows the top would be row -1.
        {.name = "message box over 3 rows at row 18",
         .program = window_at(18, 10, 3, 40),
         .run = [] { message_box("Title", "line", nullptr); },
         .top = 0,
         .left = 15,
         .height = 4,
         .width = 10,
         .shown = {{1, 16, " line", 0x07}}},
        {.name = "message box over a row at the top",
         .program = window_at(0, 0, 1, 80),
         .run = [] { message_box("Title", "line", nullptr); },
         .top = 0,
         .left = 35,
         .height = 4,
         .width = 10,
         .shown = {}},
        {.name = "message box over a window larger than the screen",
         .program = window_at(-50, -100, 300, 300),
         .run = [] { message_box("Title", "line", nullptr); },
         .top = 21,
         .left = 70,
         .height = 4,
         .width = 10,
         .shown = {}},
        {.name = "message box line wider than the screen",
         .program = {},
         .run = [&] { message_box("T", WIDE.c_str(), nullptr); },
         .top = 10,
         .left = 0,
         .height = 4,
         .width = 80,
         .shown = {{11, 1, " " + cut + "  ", 0x07}}},
        {.name = "message box title wider than the screen",
         .program = {},
         .run = [&] { message_box(WIDE.c_str(), "x", nullptr); },
         .top = 10,
         .left = 0,
         .height = 4,
         .width = 80,
         .shown = {{10, 2, cut, 0x07}, {10, 77, "\xC4\xC4", 0x07}}},
        // 31 entries: cut to the 25 rows; 22 lines shown, the last interior row blank.
        {.name = "message box of more lines than rows",
         .program = {},
         .run = [] {
             // Uncut, the title and 30 lines would need 31 + 2 = 33 rows. The blank row under the
             // lines is kept when the box is cut, so l23 is the first line lost.
             message_box("T", "l01", "l02", "l03", "l04", "l05", "l06", "l07", "l08", "l09", "l10", "l11", "l12",
                         "l13", "l14", "l15", "l16", "l17", "l18", "l19", "l20", "l21", "l22", "l23", "l24", "l25",
                         "l26", "l27", "l28", "l29", "l30", nullptr);
         },
         .top = 0,
         .left = 36,
         .height = 25,
         .width = 8,
         .shown = {{1, 37, " l01  ", 0x07}, {22, 37, " l22  ", 0x07}, {23, 37, "      ", 0x07}}},
        {.name = "dialog line wider than the screen",
         .program = {},
         .run = [&] { dialog_box(0x1E, BORDER_SINGLE, 0x1E, 2, "T", WIDE.c_str(), nullptr); },
         .top = 9,
         .left = 0,
         .height = 5,
         .width = 80,
         .shown = {{11, 1, "  " + cut + " ", 0x1E}}},
        {.name = "pick list above and left of the screen",
         .program = {},
         .run = [&] { pick_list(-3, -5, FRUITS, 3, 12, &choice, PICK_ATTR, PICK_HILITE, nullptr); },
         .top = 0,
         .left = 0,
         .height = 5,
         .width = 12,
         .shown = {{1, 2, "apple   ", PICK_HILITE}}},
        {.name = "pick list past the bottom right",
         .program = {},
         .run = [&] { pick_list(22, 75, FRUITS, 3, 12, &choice, PICK_ATTR, PICK_HILITE, nullptr); },
         .top = 20,
         .left = 68,
         .height = 5,
         .width = 12,
         .shown = {{23, 70, "plum", PICK_ATTR}}},
        {.name = "pick list wider than the screen",
         .program = {},
         .run = [&] { pick_list(5, 10, FRUITS, 3, 300, &choice, PICK_ATTR, PICK_HILITE, nullptr); },
         .top = 5,
         .left = 0,
         .height = 5,
         .width = 80,
         .shown = {{6, 2, "apple", PICK_HILITE}, {6, 77, " ", PICK_HILITE}}},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        if (c.program) c.program();
        choice = 0;
        run_box(pc, "<Esc>", c.shown, c.run, [&] { expect_frame(pc, c.top, c.left, c.height, c.width); });
    });
}

// A pick list of more strings than the screen has rows shows a view of them that follows
// the highlight.
TEST(BoxPlacement, PickListOfMoreStringsThanRowsScrolls) {
    std::vector<std::string> texts;
    std::vector<const char*> strings;
    for (int i = 0; i < 40; ++i) texts.push_back("item " + std::to_string(i));
    // The pointers are taken in a second loop, once `texts` has stopped growing. A vector that
    // grows moves its strings, and pointers taken while it was being filled could be left
    // dangling.
    for (const std::string& t : texts) strings.push_back(t.c_str());
    Pc pc;
    // The view holds 25 - 2 = 23 strings. To have item 30 on its last row it starts at 30 - 22 =
    // 8; after Home it runs from 0 to 22; Up then wraps to item 39 and it starts at 39 - 22 = 17.
    int16_t choice = 30;
    pc.when_waiting([&] {
        expect_frame(pc, 0, 10, 25, 12);
        // 23 rows: item 30 highlighted on the last of them.
        expect_shown(pc, {{1, 12, "item 8  ", PICK_ATTR}, {23, 12, "item 30 ", PICK_HILITE}});
        pc.type("<Home>");
        pc.when_waiting([&] {
            expect_shown(pc, {{1, 12, "item 0  ", PICK_HILITE}, {23, 12, "item 22 ", PICK_ATTR}});
            pc.type("<Up>");
            pc.when_waiting([&] {
                expect_shown(pc, {{1, 12, "item 17 ", PICK_ATTR}, {23, 12, "item 39 ", PICK_HILITE}});
                pc.type("<Enter>");
            });
        });
    });
    with_keys([&] {
        EXPECT_EQ(pick_list(0, 10, strings.data(), 40, 12, &choice, PICK_ATTR, PICK_HILITE, nullptr), 39);
    });
}

TEST(ReadyMadeDialogs, ColoursLinesAndKeys) {
    struct Case {
        const char* name;
        int16_t (*run)();
        const char* keys;
        int16_t result;
        std::vector<Shown> shown;
        size_t tones;
    };
    const std::string press(BIG5_PRESS_ANY_KEY);
    // "Disk full", "" and the 12-byte press-any-key line: n = 4, w = 12: rows 8-14, columns
    // 31-47, lines from (10, 34).
    const std::vector<Shown> alert = {{10, 34, "Disk full", 0x47}, {12, 34, press, 0x47}};
    const std::vector<Shown> notify = {{10, 34, "Disk full", 0x20}, {12, 34, press, 0x20}};
    // "Sure?": n = 2, w = 5: rows 9-13, columns 35-44, line at (11, 38); no frame drawn.
    const std::vector<Shown> confirm = {{9, 35, "          ", 0x20}, {11, 35, "   Sure?  ", 0x20}};
    // Two lines of 6: n = 3, w = 6: rows 9-14, columns 34-44.
    const std::vector<Shown> prompt = {{11, 37, "Name: ", 0x67}, {12, 37, "Enter.", 0x67}};
    const Case cases[] = {
        {.name = "alert",
         .run = [] { return alert_box("Disk full"); },
         .keys = "x",
         .result = 'x',
         .shown = alert,
         .tones = TUNE_NOTE_COUNT},
        {.name = "notify",
         .run = [] { return notify_box("Disk full"); },
         .keys = "<Enter>",
         .result = 13,
         .shown = notify,
         .tones = TUNE_NOTE_COUNT},
        {.name = "confirm ignores Enter",
         .run = [] { return confirm_box("Sure?"); },
         .keys = "<Enter>n",
         .result = 'n',
         .shown = confirm,
         .tones = 0},
        {.name = "prompt",
         .run = [] { return prompt_box("Name: ", "Enter."); },
         .keys = "<Esc>",
         .result = 27,
         .shown = prompt,
         .tones = 0},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        int16_t key = 0;
        size_t tones_at_wait = 99;
        // The tones are counted from the wait hook, because a count made after the box had closed
        // could not tell a tune played before the wait from one played after it.
        run_box(pc, c.keys, c.shown, [&] { key = c.run(); }, [&] { tones_at_wait = pc.m.tones().size(); });
        EXPECT_EQ(key, c.result);
        EXPECT_EQ(tones_at_wait, c.tones) << "the tune is played before the key wait";
    });
}

}  // namespace
