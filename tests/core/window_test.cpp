// Screen take-over, windows from tag lists, the window list and window drawing, against the
// simulated PC: cells, attributes, cursor and the screen given back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/window_test_pc.h"
#include "tests/support/table.h"
#include "textwin/big5_texts.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

using window_test::BLANK_CELL;
using window_test::cell_of;
using window_test::Pc;

// A 16-byte border whose eight characters are told apart by their first byte: '0'..'7'
// first, 'a'..'h' second.
constexpr char BORDER_TEST_WIDE[] = "0a1b2c3d4e5f6g7h";

// No zero padding: 7 becomes "0x7". With a 32-bit int the longest result is "0x", eight digits and
// the ending zero, 11 bytes, so 16 are enough.
std::string hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// ---- take-over and release ----------------------------------------------------------------

TEST(ScreenTakeOver, OpenBlanksSetsCursorAndColoursAndCloseGivesTheScreenBack) {
    Pc pc;
    // A known pattern instead of a blank screen, so that a close which merely cleared the screen
    // would not pass for one that gave it back.
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    // Row 12, column 5 and a shape other than the default one, both set before screen_open so that
    // they are what it has to remember.
    pc.set_cursor(0x0C05, 0x0607);

    screen_open(1, 7, 1);
    // 80 columns by 25 rows make 2000 cells, each a character and attribute word.
    EXPECT_EQ(pc.screen(), std::vector<uint16_t>(2000, BLANK_CELL));
    EXPECT_EQ(pc.cursor_type(), 0x0F11);
    EXPECT_EQ(pc.cursor_pos(), 0x0C05) << "the take-over does not move the cursor";
    EXPECT_EQ(alert_attr, 0x47);
    EXPECT_EQ(notify_attr, 0x20);
    EXPECT_EQ(message_attr, 0x20);
    EXPECT_EQ(prompt_attr, 0x67);
    EXPECT_EQ(current_window, nullptr);

    // Left open for screen_close to dispose of, with text that moved the cursor.
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 3, WIN_LEFT, 5, WIN_HEIGHT, 6, WIN_WIDTH, 30, WIN_SHADOW, 0x08, WIN_END);
    window_show(w);
    window_printf("text");
    // If the text had not moved the cursor, the position check after screen_close would pass even
    // with nothing restored.
    ASSERT_NE(pc.cursor_pos(), 0x0C05);

    // The window is still open and shown here. screen_close has to drop it as well as put back
    // cells, cursor position and shape.
    screen_close();
    EXPECT_EQ(pc.screen(), before);
    EXPECT_EQ(pc.cursor_pos(), 0x0C05);
    EXPECT_EQ(pc.cursor_type(), 0x0607);
    EXPECT_EQ(current_window, nullptr);
}

TEST(ScreenTakeOver, ClearAndSaveDoWhatTheyAsk) {
    struct Case {
        int16_t clear, fill_attr, save;
    };
    const auto case_name = [&](const Case& c) {
        return "clear " + std::to_string(c.clear) + " fill " + hex(c.fill_attr) + " save " + std::to_string(c.save);
    };
    // The four combinations of clear and save. The two cases with clear 0 also show that the fill
    // attribute is then not applied.
    testing_support::for_each_case({Case{1, 0x1E, 1}, Case{1, 0x07, 0}, Case{0, 0x07, 1}, Case{0, 0x07, 0}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        screen_open(c.clear, c.fill_attr, c.save);
        if (c.clear)
            EXPECT_EQ(pc.screen(), std::vector<uint16_t>(2000, cell_of(' ', uint8_t(c.fill_attr))));
        else
            EXPECT_EQ(pc.screen(), before);

        // Changes the screen after the take-over. With save the mark must be gone after
        // screen_close, without it the mark must still be there; without the mark the cases with
        // clear 0 could not tell the two apart.
        vid_put_cell(0, 0, 'Z', 0x4F);
        const std::vector<uint16_t> before_close = pc.screen();
        screen_close();
        EXPECT_EQ(pc.screen(), c.save ? before : before_close);
    });
}

TEST(ScreenTakeOver, VideoModeChoosesSegmentAndDialogColours) {
    struct Case {
        uint8_t mode;
        uint16_t segment;
        uint32_t base, other_base;
        int16_t alert, notify, message, prompt;
    };
    const auto case_name = [&](const Case& c) { return "mode " + std::to_string(c.mode); };
    // The base is the segment times 16: 0xB800 gives 0xB8000. Mode 7 is the monochrome text mode
    // with its memory at 0xB0000, and there all four dialog colours are 0x70, reverse video.
    const Case cases[] = {
        Case{.mode = 3,
        .segment = 0xB800,
        .base = 0xB8000,
        .other_base = 0xB0000,
        .alert = 0x47,
        .notify = 0x20,
        .message = 0x20,
        .prompt = 0x67},
        Case{.mode = 7,
        .segment = 0xB000,
        .base = 0xB0000,
        .other_base = 0xB8000,
        .alert = 0x70,
        .notify = 0x70,
        .message = 0x70,
        .prompt = 0x70},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        sim::Config cfg;
        // The mode has to be in the configuration before the PC is built, since screen_open takes
        // segment and colours from the mode it finds.
        cfg.video_mode = c.mode;
        Pc pc(cfg);
        // The first word at the address belonging to the other mode. It has to stay as it is,
        // which shows that drawing goes to the chosen segment alone.
        const uint16_t other_before = pc.m.load<uint16_t>(c.other_base);
        screen_open(0, 7, 0);
        EXPECT_EQ(screen_segment, c.segment);
        EXPECT_EQ(alert_attr, c.alert);
        EXPECT_EQ(notify_attr, c.notify);
        EXPECT_EQ(message_attr, c.message);
        EXPECT_EQ(prompt_attr, c.prompt);
        Window* w = nullptr;
        // Top and left are not given and default to 0, so the corner of the single-line border
        // lands on the first word of video memory.
        window_create(&w, WIN_HEIGHT, 3, WIN_WIDTH, 5, WIN_BORDER_ATTR, 0x70, WIN_END);
        window_show(w);
        EXPECT_EQ(pc.m.load<uint16_t>(c.base), cell_of(0xDA, 0x70)) << "top-left corner";
        EXPECT_EQ(pc.m.load<uint16_t>(c.other_base), other_before);
    });
}

TEST(ScreenTakeOver, CloseGivesTheCursorShapeBackFlagBitsIncluded) {
    const auto case_name = [&](uint16_t shape) { return "cursor shape " + hex(shape); };
    // In the BIOS shape word bit 5 of the high byte turns the cursor off. 0x2607 has it set, so
    // giving back just the scan lines, 0x0607, would make a hidden cursor visible.
    testing_support::for_each_case({uint16_t(0x0607), uint16_t(0x2607), uint16_t(0x0B0C)},
                                   case_name, [&](uint16_t shape) {
        Pc pc;
        // Row 23, column 3, checked along with the shape, so that restoring one does not disturb
        // the other.
        pc.set_cursor(0x1703, shape);
        screen_open(1, 7, 1);
        ASSERT_EQ(pc.cursor_type(), 0x0F11);
        screen_close();
        EXPECT_EQ(pc.cursor_type(), shape);
        EXPECT_EQ(pc.cursor_pos(), 0x1703);
    });
}

TEST(ScreenTakeOver, CursorDefaultAndPark) {
    // No screen_open here: both cursor calls have to work without a take-over.
    Pc pc;
    pc.set_cursor(0x0102, 0x2607);
    cursor_default();
    EXPECT_EQ(pc.cursor_type(), 0x0F11);
    // Row 255, column 255 lies outside the 80 x 25 screen, so the cursor is not seen there.
    cursor_park();
    EXPECT_EQ(pc.cursor_pos(), 0xFFFF);
}

TEST(ScreenTakeOver, WithoutTakeOverNoWindowAndOutputGoesToStandardOutput) {
    const auto case_name = [&](bool opened_and_closed) {
        return testing::PrintToString(opened_and_closed ? "after screen_close" : "before screen_open");
    };
    testing_support::for_each_case({false, true}, case_name, [&](bool opened_and_closed) {
        Pc pc;
        if (opened_and_closed) {
            screen_open(1, 7, 1);
            Window* w = nullptr;
            // Left open on purpose: after screen_close no window list or current window may
            // remain, and the checks that follow must come out as they do before the first
            // screen_open.
            window_create(&w, WIN_END);
            screen_close();
        }
        const std::vector<uint16_t> before = pc.screen();
        // out starts at a real address, so a refused window_create that stored null would be
        // noticed as well as one that stored a window.
        Window sentinel{};
        Window* out = &sentinel;
        EXPECT_EQ(window_create(&out, WIN_TOP, 2, WIN_END), nullptr);
        EXPECT_EQ(out, &sentinel) << "nothing stored";
        EXPECT_EQ(window_show(nullptr), -1);
        testing::internal::CaptureStdout();
        const int result = window_printf("%s", "x");
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "x");
        EXPECT_EQ(result, 1);
        EXPECT_EQ(pc.screen(), before);
    });
}

TEST(ScreenTakeOver, SecondOpenWhileTakenOverIsIgnored) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    screen_open(1, 7, 1);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 1, WIN_LEFT, 1, WIN_HEIGHT, 3, WIN_WIDTH, 10, WIN_END);
    window_show(w);
    const std::vector<uint16_t> shown = pc.screen();

    // Asks for another fill and another save. If it ran, the screen would turn to 0x4F blanks, and
    // the saved copy would be of the screen with the window on it, so the last comparison would
    // fail too.
    screen_open(1, 0x4F, 1);
    EXPECT_EQ(pc.screen(), shown);
    EXPECT_EQ(current_window, w);

    screen_close();
    EXPECT_EQ(pc.screen(), before);
}

// ---- windows from tag lists ---------------------------------------------------------------

TEST(WindowCreate, LoneEndTagGivesTheEmptyWindowOfTheDefaults) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = nullptr;
    // The new window comes back twice, as the result and through the first argument, and becomes
    // the current one before it is ever shown.
    Window* result = window_create(&w, WIN_END);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(w, result);
    EXPECT_EQ(current_window, w);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->height, 0);
    EXPECT_EQ(w->width, 0);
    EXPECT_EQ(w->attr, 7);
    EXPECT_EQ(w->border_attr, 7);
    EXPECT_EQ(w->title_attr, 7);
    EXPECT_EQ(w->shadow_attr, -1);
    EXPECT_EQ(w->border, BORDER_SINGLE);
    EXPECT_EQ(w->title, nullptr);
    EXPECT_EQ(w->field_count, 0);
    EXPECT_EQ(w->first_field, nullptr);
    EXPECT_TRUE(pc::is_null(w->saved_under));
    EXPECT_EQ(w->inner_left, 1);
    // Height and width 0 still get a one-cell frame taken off: 0 + 0 - 1 - 1 = -2. A right edge
    // left of the left edge is how an empty interior looks, so code that walks the interior must
    // cope with it.
    EXPECT_EQ(w->inner_right, -2);
    EXPECT_EQ(w->inner_top, 1);
    EXPECT_EQ(w->inner_bottom, -2);
    EXPECT_EQ(w->cursor_row, 1);
    EXPECT_EQ(w->cursor_col, 1);
    // Row 1, column 1 is cell 80 + 1 = 81, at two bytes a cell 162 bytes into the colour text
    // memory.
    EXPECT_EQ(sim::Machine::physical(w->cursor_cell), 0xB8000u + (80 + 1) * 2);
}

TEST(WindowCreate, EmptyWindowShowsNothingAndTakesNoText) {
    Pc pc;
    pc.fill_pattern();
    screen_open(0, 7, 1);
    const std::vector<uint16_t> before = pc.screen();
    // Comparing the screen covers just the 2000 visible cells. The log also shows stores that land
    // in ROM, which wrong addresses from an interior ending at -2 could cause.
    std::vector<sim::BusEvent> bus;
    pc.m.set_bus_log(&bus);
    Window* w = nullptr;
    window_create(&w, WIN_END);
    EXPECT_EQ(window_show(w), 0);
    // All 14 characters are counted, the three line feeds included, although none of them reaches
    // a cell.
    EXPECT_EQ(window_printf("%s", "one\ntwo\nthree\n"), 14);
    window_newline();
    // bus is declared after pc and therefore destroyed before it, so the machine must let go of
    // the log first.
    pc.m.set_bus_log(nullptr);
    EXPECT_EQ(pc.screen(), before);
    for (const sim::BusEvent& e : bus) EXPECT_NE(e.kind, sim::BusEvent::Kind::RomWrite) << hex(int(e.address));
}

TEST(WindowCreate, BorderDecidesTheInterior) {
    struct Case {
        const char* name;
        const char* border;
        int frame_rows, frame_cols;
    };
    // A border of 16 bytes has two-column characters and takes two columns a side: left 20 + 2 =
    // 22, right 49 - 2 = 47. A 5-character border cannot be drawn, yet still takes one cell a
    // side. Just a null border leaves the whole rectangle to the text.
    const Case cases[] = {
        {"no border", nullptr, 0, 0},
        {"single line", BORDER_SINGLE, 1, 1},
        {"double line", BORDER_DOUBLE, 1, 1},
        {"16-byte border", BORDER_TEST_WIDE, 1, 2},
        {"5 characters", "abcde", 1, 1},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = nullptr;
        window_create(&w, WIN_TOP, 5, WIN_LEFT, 20, WIN_HEIGHT, 8, WIN_WIDTH, 30, WIN_BORDER, c.border, WIN_END);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->border, c.border);
        EXPECT_EQ(w->inner_top, 5 + c.frame_rows);
        EXPECT_EQ(w->inner_bottom, 5 + 8 - 1 - c.frame_rows);
        EXPECT_EQ(w->inner_left, 20 + c.frame_cols);
        EXPECT_EQ(w->inner_right, 20 + 30 - 1 - c.frame_cols);
        EXPECT_EQ(w->cursor_row, w->inner_top);
        EXPECT_EQ(w->cursor_col, w->inner_left);
        EXPECT_EQ(sim::Machine::physical(w->cursor_cell), pc.cell_address(w->inner_top, w->inner_left));
    });
}

TEST(WindowCreate, FrameAndTitleAttributesFollowTheTextAttributeUnlessGiven) {
    // window_create gets two tag and value pairs in each case; where one is enough, WIN_TOP with 0
    // fills the second place.
    struct Case {
        int16_t tag1, value1, tag2, value2;
        int16_t attr, border_attr, title_attr;
    };
    // The fallback has to wait until the whole list is read. In the third case the border
    // attribute 0x02 comes before the text attribute 0x1E: the border keeps 0x02, while the title,
    // which was given none, takes 0x1E and not the default 7.
    const Case cases[] = {
        {.tag1 = WIN_ATTR,
         .value1 = 0x31,
         .tag2 = WIN_TOP,
         .value2 = 0,
         .attr = 0x31,
         .border_attr = 0x31,
         .title_attr = 0x31},
        {.tag1 = WIN_TITLE_ATTR,
         .value1 = 0x17,
         .tag2 = WIN_TOP,
         .value2 = 0,
         .attr = 0x07,
         .border_attr = 0x07,
         .title_attr = 0x17},
        {.tag1 = WIN_BORDER_ATTR,
         .value1 = 0x02,
         .tag2 = WIN_ATTR,
         .value2 = 0x1E,
         .attr = 0x1E,
         .border_attr = 0x02,
         .title_attr = 0x1E},
        {.tag1 = WIN_ATTR,
         .value1 = 0x31,
         .tag2 = WIN_ATTR,
         .value2 = 0x4F,
         .attr = 0x4F,
         .border_attr = 0x4F,
         .title_attr = 0x4F},  // the last value counts
    };
    const auto case_name = [&](const Case& c) {
        return testing::PrintToString(hex(c.tag1) + " " + hex(c.value1) + ", " + hex(c.tag2) + " " + hex(c.value2));
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = nullptr;
        window_create(&w, c.tag1, c.value1, c.tag2, c.value2, WIN_END);
        EXPECT_EQ(w->attr, c.attr);
        EXPECT_EQ(w->border_attr, c.border_attr);
        EXPECT_EQ(w->title_attr, c.title_attr);
    });
}

TEST(WindowCreate, UnlistedTagIsPassedOverWithoutAValue) {
    const auto case_name = [&](int16_t unlisted) { return "tag " + hex(unlisted); };
    // 0x0005 shows that a small number standing where a tag is expected is passed over like the
    // others.
    const int16_t unlisted_tags[] = {0x7109, 0x7117, 0x7001, 0x711A, 0x0005};
    testing_support::for_each_case(unlisted_tags, case_name, [&](int16_t unlisted) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = nullptr;
        // An unlisted tag uses up one argument. If a value were skipped with it, WIN_TOP would be
        // swallowed and top would stay at its default of 0.
        window_create(&w, unlisted, WIN_TOP, 5, WIN_LEFT, 7, WIN_END);
        EXPECT_EQ(w->top, 5);
        EXPECT_EQ(w->left, 7);
    });
}

TEST(WindowCreate, StringsAreTheCallersNotCopies) {
    Pc pc;
    screen_open(1, 7, 1);
    // An array and not a literal, so that the text can be changed after the window exists.
    char title[] = " first ";
    Window* w = nullptr;
    window_create(&w, WIN_TITLE, title, WIN_BORDER, BORDER_DOUBLE, WIN_SHADOW, 0x08, WIN_WIDTH, 20,
                  WIN_HEIGHT, 3, WIN_END);
    EXPECT_EQ(w->title, title);
    EXPECT_EQ(w->border, BORDER_DOUBLE);
    EXPECT_EQ(w->shadow_attr, 0x08);
    // Both texts are 7 characters and an ending zero. The window keeps the pointer and reads the
    // title when it draws, so the caller's string has to stay alive and in place as long as the
    // window may be shown.
    std::memcpy(title, " later ", sizeof title);
    window_show(w);
    EXPECT_EQ(pc.text(0, (20 - 7) / 2, 7), " later ");
}

// The main screen: three windows stacked without overlap, each shown after its creation.
TEST(WindowCreate, MainScreenWindowsOccupyTheirRowsAndColumns) {
    Pc pc;
    screen_open(1, 7, 1);
    const char title[] = " K452 VGA BIOS FLASH UTILITY V1.1 ";
    ASSERT_EQ(std::strlen(title), 34u);
    Window* info = nullptr;
    Window* notice = nullptr;
    Window* work = nullptr;
    // No WIN_ATTR, so the interior gets the default 7, while title and border have colours of
    // their own.
    window_create(&info, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_TITLE, title,
                  WIN_TITLE_ATTR, 0x17, WIN_BORDER, BORDER_DOUBLE, WIN_BORDER_ATTR, 0x02, WIN_END);
    window_show(info);
    window_create(&notice, WIN_TOP, 18, WIN_LEFT, 10, WIN_HEIGHT, 3, WIN_WIDTH, 60, WIN_ATTR, 0x31,
                  WIN_BORDER, BORDER_DOUBLE, WIN_BORDER_ATTR, 0x31, WIN_END);
    window_show(notice);
    window_create(&work, WIN_TOP, 6, WIN_LEFT, 10, WIN_HEIGHT, 12, WIN_WIDTH, 60, WIN_BORDER, BORDER_DOUBLE,
                  WIN_BORDER_ATTR, 0x0E, WIN_END);
    window_show(work);
    // Creation makes a window current, so the one created last, the work window, receives the text
    // although it stands between the other two.
    EXPECT_EQ(current_window, work);
    EXPECT_EQ(work->inner_top, 7);
    EXPECT_EQ(work->inner_bottom, 16);
    EXPECT_EQ(work->inner_left, 11);
    EXPECT_EQ(work->inner_right, 68);

    struct Span {
        int top, bottom;
        uint8_t border_attr, attr;
    };
    // Rows 2-5, 6-17 and 18-20 touch without overlapping, so each frame must be intact whatever
    // was drawn after it.
    const Span spans[] = {{2, 5, 0x02, 0x07}, {6, 17, 0x0E, 0x07}, {18, 20, 0x31, 0x31}};
    // The whole screen is built up and compared, so a stray cell outside the three windows is
    // noticed too.
    std::vector<uint16_t> expected(2000, BLANK_CELL);
    for (const Span& s : spans)
        for (int row = s.top; row <= s.bottom; ++row)
            for (int col = 10; col <= 69; ++col) {
                const bool top = row == s.top, bottom = row == s.bottom;
                const bool left = col == 10, right = col == 69;
                uint8_t ch = ' ';
                // Corners come first, since a corner cell also satisfies the tests for the
                // horizontal and the vertical edge.
                if ((top || bottom) && (left || right))
                    ch = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
                else if (top || bottom)
                    ch = 0xCD;
                else if (left || right)
                    ch = 0xBA;
                // The blank decides the attribute: frame characters are never blank, so a blank
                // cell is interior here.
                expected[row * 80 + col] = cell_of(ch, ch == ' ' ? s.attr : s.border_attr);
            }
    // Written last because the title replaces part of the top edge. 60 - 34 leaves 26 columns, 13
    // on each side, so it starts at 10 + 13 = 23.
    for (int i = 0; i < 34; ++i) expected[2 * 80 + 23 + i] = cell_of(uint8_t(title[i]), 0x17);
    const std::vector<uint16_t> screen = pc.screen();
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(screen[i], expected[i]) << "row " << i / 80 << " column " << i % 80;
}

// ---- the window list and the current window -----------------------------------------------

TEST(WindowList, CurrentWindowAfterEachClose) {
    struct Case {
        const char* name;
        std::vector<int> close;    // windows 0, 1, 2 in the order of closing
        std::vector<int> current;  // current window after each close, -1 for none
        int select = -1;           // window made current before the closes
    };
    // Closing a window that is not current changes nothing. When the current one closes, the
    // window after it takes over, or the one before it if there is none after: with 1 selected,
    // closing 1 gives 2, and closing 2 then gives 0.
    const Case cases[] = {
        {"newest first: the one before it each time", {2, 1, 0}, {1, 0, -1}},
        {"oldest first: the current one stays", {0, 1, 2}, {2, 2, -1}},
        {"middle, then newest", {1, 2, 0}, {2, 0, -1}},
        {"selected middle: the one after it", {1, 2, 0}, {2, 0, -1}, 1},
        {"selected oldest, closed last", {2, 1, 0}, {0, 0, -1}, 0},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* windows[3] = {};
        for (int i = 0; i < 3; ++i) {
            // Tops 2, 8 and 14 with height 5 keep the windows apart, the saved row below each
            // included, so the order of closing does not matter to the screen.
            window_create(&windows[i], WIN_TOP, 2 + 6 * i, WIN_HEIGHT, 5, WIN_WIDTH, 20, WIN_END);
            window_show(windows[i]);
        }
        ASSERT_EQ(current_window, windows[2]) << "the newest window is current";
        if (c.select >= 0) {
            // Selection works on list nodes, so the window's node has to be looked up first.
            window_list_select(window_list_find(windows[c.select]));
            ASSERT_EQ(current_window, windows[c.select]);
        }
        for (size_t k = 0; k < c.close.size(); ++k) {
            window_close(windows[c.close[k]]);
            EXPECT_EQ(current_window, c.current[k] < 0 ? nullptr : windows[c.current[k]]) << "after close " << k;
        }
        // An empty list still has its two end nodes, linked to each other, and current_node rests
        // on the tail.
        EXPECT_EQ(window_list_head->next, window_list_tail);
        EXPECT_EQ(current_node, window_list_tail);
    });
}

TEST(WindowList, OutputFollowsTheCurrentWindowBackAfterABoxCloses) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* work = nullptr;
    window_create(&work, WIN_TOP, 2, WIN_LEFT, 2, WIN_HEIGHT, 6, WIN_WIDTH, 30, WIN_END);
    window_show(work);
    window_printf("abc");
    Window* box = nullptr;
    window_create(&box, WIN_TOP, 10, WIN_LEFT, 40, WIN_HEIGHT, 4, WIN_WIDTH, 20, WIN_END);
    window_show(box);
    window_printf("box");
    window_close(box);
    window_printf("def");
    // Each window keeps its own cursor. "abc" fills columns 3 to 5, the box writes elsewhere, and
    // "def" goes on at column 6, leaving the hardware cursor on row 3, column 9.
    EXPECT_EQ(pc.text(3, 3, 6), "abcdef") << "the older window's cursor kept its place";
    EXPECT_EQ(pc.cursor_pos(), 0x0309);
}

TEST(WindowList, EndNodesStayAndUnlinkableInsertsAreRefused) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = nullptr;
    window_create(&w, WIN_END);
    WindowNode* const head = window_list_head;
    WindowNode* const tail = window_list_tail;
    // The end nodes and null are refused. Unlinking an end node would leave the window's node
    // without a neighbour on that side, and code that walks from head to tail depends on both.
    window_list_remove(head);
    window_list_remove(tail);
    window_list_remove(nullptr);
    ASSERT_EQ(head->next, window_list_find(w));
    EXPECT_EQ(tail->prev, window_list_find(w));
    // A null node or the head as the second argument is refused with a null result.
    EXPECT_EQ(window_list_insert(w, nullptr), nullptr);
    EXPECT_EQ(window_list_insert(w, head), nullptr);
    Window stranger{};
    EXPECT_EQ(window_list_find(&stranger), nullptr);
    EXPECT_EQ(window_list_find(nullptr), nullptr);
    // current_node and current_window can differ: the node moves to the tail, which carries no
    // window, while output still goes to w.
    window_list_select(tail);
    EXPECT_EQ(current_node, tail);
    EXPECT_EQ(current_window, w) << "a node without window leaves the current window";
}

TEST(WindowList, NeverShownWindowClosesWithoutPuttingAnythingBack) {
    Pc pc;
    pc.fill_pattern();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 3, WIN_LEFT, 3, WIN_HEIGHT, 5, WIN_WIDTH, 20, WIN_END);
    // Written inside the window's rectangle after its creation. A close that put a block back, or
    // blanked the area, would wipe out the mark.
    vid_put_cell(4, 4, 'Q', 0x4F);
    const std::vector<uint16_t> before = pc.screen();
    window_close(w);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_EQ(current_window, nullptr);
    EXPECT_EQ(window_list_head->next, window_list_tail);
}

TEST(WindowList, HideReturnsTheScreenOnceAndNullIsRefused) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    screen_open(0, 7, 0);
    // Hiding null reports -1, while closing null simply returns; neither needs a window to exist.
    EXPECT_EQ(window_hide(nullptr), -1);
    window_close(nullptr);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 3, WIN_LEFT, 3, WIN_HEIGHT, 5, WIN_WIDTH, 20, WIN_SHADOW, 0x08, WIN_END);
    window_show(w);
    // The window has a shadow, so matching the old screen shows that the shadowed cells come back
    // along with the rectangle.
    EXPECT_EQ(window_hide(w), 0);
    EXPECT_EQ(pc.screen(), before);
    // A new mark where the window was. Hiding again and closing must not put the saved block back
    // a second time, or this later output would be lost. The second hide still returns 0.
    vid_put_cell(4, 4, 'Q', 0x4F);
    EXPECT_EQ(window_hide(w), 0);
    window_close(w);
    EXPECT_EQ(pc.cell(4, 4), cell_of('Q', 0x4F)) << "the block went back once";
}

TEST(WindowList, ShowingAgainRedrawsAndKeepsTheFirstSavedScreen) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 3, WIN_LEFT, 3, WIN_HEIGHT, 5, WIN_WIDTH, 20, WIN_END);
    window_show(w);
    window_printf("written");
    // Showing again draws the blank interior over the text, but must not save the screen again:
    // the block would then hold the window's own picture, and closing would leave that behind.
    window_show(w);
    EXPECT_EQ(pc.text(4, 4, 7), std::string(7, ' '));
    window_close(w);
    EXPECT_EQ(pc.screen(), before);
}

// Windows A and B overlap (B over A); C lies apart from both, shadow margins included.
TEST(WindowList, OverlappingWindowsClosedTopmostFirstGiveTheScreenBackByteForByte) {
    struct Case {
        const char* name;
        std::vector<int> close;  // empty: window_close_all
    };
    // B was shown after A, so its saved block holds cells of A and B has to be closed before A. C
    // shares no cell with either and may go at any point; the listed orders all respect this.
    const Case cases[] = {
        {"all at once, newest first", {}}, {"reverse", {2, 1, 0}}, {"B, C, A", {1, 2, 0}}, {"B, A, C", {1, 0, 2}},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        screen_open(0, 7, 0);
        Window* windows[3] = {};
        window_create(&windows[0], WIN_TOP, 1, WIN_LEFT, 2, WIN_HEIGHT, 10, WIN_WIDTH, 40, WIN_ATTR, 0x1F,
                      WIN_TITLE, " A ", WIN_SHADOW, 0x08, WIN_END);
        window_show(windows[0]);
        window_printf("text of A, long enough to wrap onto the next line");
        window_create(&windows[1], WIN_TOP, 5, WIN_LEFT, 30, WIN_HEIGHT, 8, WIN_WIDTH, 30, WIN_ATTR, 0x2E,
                      WIN_BORDER, BORDER_TEST_WIDE, WIN_TITLE, " B ", WIN_SHADOW, 0x08, WIN_END);
        window_show(windows[1]);
        window_printf("text of B");
        window_create(&windows[2], WIN_TOP, 16, WIN_LEFT, 5, WIN_HEIGHT, 5, WIN_WIDTH, 70, WIN_BORDER,
                      BORDER_DOUBLE, WIN_SHADOW, 0x70, WIN_END);
        window_show(windows[2]);
        // The interior of C is rows 17 to 19, so six lines scroll it four times. Scrolling must
        // stay inside the window, since cells changed beyond the saved area would not come back on
        // closing.
        for (int i = 0; i < 6; ++i) window_printf("line %d\n", i);
        // Guards against a run in which nothing was drawn and the final comparison would prove
        // nothing.
        ASSERT_NE(pc.screen(), before);

        if (c.close.empty())
            window_close_all();
        else
            for (int k : c.close) window_close(windows[k]);
        EXPECT_EQ(pc.screen(), before);
        EXPECT_EQ(current_window, nullptr);
    });
}

// ---- drawing ------------------------------------------------------------------------------

TEST(WindowShow, WithoutFieldsReturnsAtOnceLeavingKeysCursorAndCurrentWindow) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* below = nullptr;
    Window* w = nullptr;
    window_create(&below, WIN_END);
    window_create(&w, WIN_TOP, 4, WIN_LEFT, 4, WIN_HEIGHT, 5, WIN_WIDTH, 20, WIN_END);
    // Creating w made it current. Selecting the older window again shows whether window_show
    // changes the selection, which it must not.
    window_list_select(window_list_find(below));
    // The Enter key, scan code 0x1C with character 0x0D, waits in the buffer. It must still be
    // there afterwards: without fields window_show does not read the keyboard.
    pc.m.type_key(0x1C0D);
    const uint16_t cursor = pc.cursor_pos();
    EXPECT_EQ(window_show(w), 0);
    EXPECT_FALSE(pc.m.key_buffer_empty());
    EXPECT_EQ(pc.cursor_pos(), cursor);
    EXPECT_EQ(current_window, below);
}

TEST(WindowShow, NarrowBorderFrameCornersEdgesAndBlankInterior) {
    Pc pc;
    pc.fill_pattern();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    // No WIN_BORDER, so the single-line default is drawn. Different attributes for frame and
    // interior show which of them coloured each cell.
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_ATTR, 0x1F,
                  WIN_BORDER_ATTR, 0x02, WIN_END);
    window_show(w);
    EXPECT_EQ(pc.cell(2, 10), cell_of(0xDA, 0x02));
    EXPECT_EQ(pc.cell(2, 69), cell_of(0xBF, 0x02));
    EXPECT_EQ(pc.cell(5, 10), cell_of(0xC0, 0x02));
    EXPECT_EQ(pc.cell(5, 69), cell_of(0xD9, 0x02));
    for (int col = 11; col <= 68; ++col) {
        ASSERT_EQ(pc.cell(2, col), cell_of(0xC4, 0x02)) << col;
        ASSERT_EQ(pc.cell(5, col), cell_of(0xC4, 0x02)) << col;
        for (int row = 3; row <= 4; ++row) ASSERT_EQ(pc.cell(row, col), cell_of(' ', 0x1F)) << row << "," << col;
    }
    for (int row = 3; row <= 4; ++row) {
        EXPECT_EQ(pc.cell(row, 10), cell_of(0xB3, 0x02));
        EXPECT_EQ(pc.cell(row, 69), cell_of(0xB3, 0x02));
        // The cells next to the frame must still hold the pattern, so an edge drawn one column too
        // long would be noticed.
        EXPECT_EQ(pc.cell(row, 9), Pc::pattern(row, 9));
        EXPECT_EQ(pc.cell(row, 70), Pc::pattern(row, 70));
    }
    EXPECT_EQ(pc.cell(1, 10), Pc::pattern(1, 10));
    EXPECT_EQ(pc.cell(6, 10), Pc::pattern(6, 10));
}

// The caller's geometry is kept: a window reaching off the screen shows the part that lies
// on it, writes text there, and gives the screen back; nothing lands on another row.
TEST(WindowShow, PartlyOffTheScreenShowsItsVisiblePart) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    // Rows -2 to 3, columns 70 to 89; the interior rows -1 to 2, columns 71 to 88.
    window_create(&w, WIN_TOP, -2, WIN_LEFT, 70, WIN_HEIGHT, 6, WIN_WIDTH, 20, WIN_ATTR, 0x1F, WIN_TITLE, "Title",
                  WIN_SHADOW, 0x08, WIN_END);
    window_show(w);
    // "first line" is written on row -1 and is not seen. The cursor still moves on, so "second
    // line" comes to row 0, where columns 71 to 79 have room for its first nine characters.
    window_printf("first line\nsecond line\nthird");
    EXPECT_EQ(pc.cell(3, 70), cell_of(0xC0, 0x1F));
    for (int col = 71; col <= 79; ++col) EXPECT_EQ(pc.cell(3, col), cell_of(0xC4, 0x1F)) << col;
    for (int row = 0; row <= 2; ++row) EXPECT_EQ(pc.cell(row, 70), cell_of(0xB3, 0x1F)) << row;
    EXPECT_EQ(pc.text(0, 71, 9), "second li");
    EXPECT_EQ(pc.text(1, 71, 9), "third    ");
    EXPECT_EQ(pc.text(2, 71, 9), "         ");
    // In video memory the cell after column 79 is column 0 of the next row. Output past the right
    // edge that was not clipped would show up here.
    for (int row = 0; row <= 4; ++row) EXPECT_EQ(pc.cell(row, 0), Pc::pattern(row, 0)) << "nothing wrapped, row " << row;
    // The shadow row starts two columns right of the window, at 70 + 2 = 72; the character stays
    // and just the attribute changes.
    EXPECT_EQ(pc.cell(4, 72), cell_of(Pc::pattern(4, 72) & 0xFF, 0x08)) << "the shadow's part on the screen";
    EXPECT_EQ(pc.cell(4, 71), Pc::pattern(4, 71));
    // The take-over saved nothing, so the block kept by the window alone has to bring the screen
    // back, clipped to the part that was on it.
    window_close(w);
    screen_close();
    EXPECT_EQ(pc.screen(), before);
}

// Top 3, left 4, height 5: characters k of the border are '0'+k, 'a'+k.
TEST(WindowShow, WideBorderTakesTwoColumnsASide) {
    struct Case {
        int width;
        int right_corner;      // column of the right-hand characters' left byte
        int gap_column;        // -1: none; else the column the frame leaves blank
    };
    const auto case_name = [&](const Case& c) { return "width " + std::to_string(c.width); };
    // Width 12 leaves columns 6 to 13 between the corners, four two-column characters. Width 13
    // leaves nine columns, 6 to 14: four characters fit again and column 14 remains as a gap.
    testing_support::for_each_case({Case{12, 14, -1}, Case{13, 15, 14}}, case_name, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = nullptr;
        window_create(&w, WIN_TOP, 3, WIN_LEFT, 4, WIN_HEIGHT, 5, WIN_WIDTH, c.width, WIN_BORDER, BORDER_TEST_WIDE,
                      WIN_ATTR, 0x1F, WIN_BORDER_ATTR, 0x4E, WIN_END);
        window_show(w);
        // From the calls that follow, k is 0 for the top edge, 1 bottom, 2 left, 3 right, and 4 to
        // 7 for the corners top-left, top-right, bottom-left and bottom-right.
        auto wide_at = [&](int row, int col, int k) {
            EXPECT_EQ(pc.cell(row, col), cell_of(uint8_t('0' + k), 0x4E)) << row << "," << col;
            EXPECT_EQ(pc.cell(row, col + 1), cell_of(uint8_t('a' + k), 0x4E)) << row << "," << col + 1;
        };
        wide_at(3, 4, 4);
        wide_at(3, c.right_corner, 5);
        wide_at(7, 4, 6);
        wide_at(7, c.right_corner, 7);
        // Steps by 2, as an edge character covers two columns; the last one starts at 12 for both
        // widths.
        for (int col = 6; col <= 12; col += 2) {
            wide_at(3, col, 0);
            wide_at(7, col, 1);
        }
        for (int row = 4; row <= 6; ++row) {
            wide_at(row, 4, 2);
            wide_at(row, c.right_corner, 3);
            for (int col = 6; col < c.right_corner; ++col) EXPECT_EQ(pc.cell(row, col), cell_of(' ', 0x1F));
        }
        // The gap in the top and bottom edge shows the blank in the text attribute, 0x1F, which
        // was laid down under the frame.
        if (c.gap_column >= 0) {
            EXPECT_EQ(pc.cell(3, c.gap_column), cell_of(' ', 0x1F));
            EXPECT_EQ(pc.cell(7, c.gap_column), cell_of(' ', 0x1F));
        }
        EXPECT_EQ(w->inner_left, 6);
        // Two columns are taken off on the right as well: width 12 ends at 13, width 13 at 14. In
        // the second case the gap column therefore belongs to the interior.
        EXPECT_EQ(w->inner_right, 4 + c.width - 3);
    });
}

TEST(WindowShow, WithoutADrawableBorderOnlyTheBlankRectangleAndTitle) {
    struct Case {
        const char* name;
        const char* border;
        const char* title;
    };
    // The title does not depend on the border. "TT" in width 10 leaves 8 columns, 4 on the left,
    // so it covers columns 24 and 25 of the top row.
    const Case cases[] = {{"null border with title", nullptr, "TT"}, {"5-character border", "abcde", nullptr}};
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        screen_open(0, 7, 0);
        Window* w = nullptr;
        window_create(&w, WIN_TOP, 5, WIN_LEFT, 20, WIN_HEIGHT, 3, WIN_WIDTH, 10, WIN_BORDER, c.border, WIN_TITLE,
                      c.title, WIN_ATTR, 0x1F, WIN_TITLE_ATTR, 0x4E, WIN_END);
        window_show(w);
        // The loop goes beyond the rectangle on all four sides, so a frame or shadow drawn by
        // mistake would replace the pattern and fail.
        for (int row = 4; row <= 8; ++row)
            for (int col = 18; col <= 32; ++col) {
                const bool inside = row >= 5 && row <= 7 && col >= 20 && col <= 29;
                const bool titled = c.title && row == 5 && (col == 24 || col == 25);
                const uint16_t expected =
                    titled ? cell_of('T', 0x4E) : inside ? cell_of(' ', 0x1F) : Pc::pattern(row, col);
                ASSERT_EQ(pc.cell(row, col), expected) << row << "," << col;
            }
    });
}

TEST(WindowShow, TitleIsCentredOverTheWholeWidthExtraBlankOnTheRight) {
    struct Case {
        int left, width;
        const char* title;
        int start;
    };
    // The start is left + (width - length) / 2, rounded down: 5 + 7 / 2 = 8. A title as wide as
    // the window starts at its left edge and covers both corners.
    const Case cases[] = {
        {10, 60, " K452 VGA BIOS FLASH UTILITY V1.1 ", 23},
        {5, 11, "abcd", 8},   // surplus 7: 3 left, 4 right
        {5, 10, "abcd", 8},   // surplus 6: 3 each side
        {5, 10, "0123456789", 5},
    };
    const auto case_name = [&](const Case& c) {
        return std::string("title \"") + c.title + "\" width " + std::to_string(c.width);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = nullptr;
        window_create(&w, WIN_TOP, 2, WIN_LEFT, c.left, WIN_HEIGHT, 4, WIN_WIDTH, c.width, WIN_TITLE, c.title,
                      WIN_TITLE_ATTR, 0x17, WIN_END);
        window_show(w);
        const int length = int(std::strlen(c.title));
        EXPECT_EQ(pc.text(2, c.start, length), c.title);
        EXPECT_EQ(pc.attr(2, c.start), 0x17);
        EXPECT_EQ(pc.attr(2, c.start + length - 1), 0x17);
        // A title that begins in the first column has no frame cell to its left that could be
        // checked.
        if (c.start > c.left) {
            EXPECT_EQ(pc.cell(2, c.start - 1), cell_of(0xC4, 0x07));
        }
    });
}

TEST(WindowShow, ShadowSetsOnlyAttributesBelowAndRight) {
    Pc pc;
    pc.fill_pattern();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 5, WIN_LEFT, 20, WIN_HEIGHT, 3, WIN_WIDTH, 10, WIN_SHADOW, 0x08, WIN_END);
    window_show(w);
    for (int row = 4; row <= 9; ++row)
        for (int col = 18; col <= 33; ++col) {
            if (row >= 5 && row <= 7 && col >= 20 && col <= 29) continue;
            // The shadow is shifted one row down and two columns right. Its bottom row 8 covers
            // columns 22 to 31, and at the side columns 30 and 31 begin on row 6, one below the
            // top.
            const bool below = row == 8 && col >= 22 && col <= 31;
            const bool right = row >= 6 && row <= 7 && (col == 30 || col == 31);
            const uint16_t original = Pc::pattern(row, col);
            // The low byte is the character and is kept; the shadow replaces just the attribute in
            // the high byte.
            ASSERT_EQ(pc.cell(row, col), below || right ? cell_of(uint8_t(original), 0x08) : original)
                << row << "," << col;
        }
    window_close(w);
    // The saved area is one row taller and two columns wider than the window: rows 5 to 8, columns
    // 20 to 31.
    for (int row = 5; row <= 8; ++row)
        for (int col = 20; col <= 31; ++col) ASSERT_EQ(pc.cell(row, col), Pc::pattern(row, col)) << row << "," << col;
}

TEST(WindowShow, WithoutShadowTheMarginIsStillSavedAndPutBack) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 5, WIN_LEFT, 20, WIN_HEIGHT, 3, WIN_WIDTH, 10, WIN_END);
    window_show(w);
    // The window's own cells are copied in from the screen, so the comparison judges just the
    // cells around it.
    std::vector<uint16_t> outside = before;
    for (int row = 5; row <= 7; ++row)
        for (int col = 20; col <= 29; ++col) outside[row * 80 + col] = pc.cell(row, col);
    EXPECT_EQ(pc.screen(), outside) << "nothing outside the window changes";
    // One mark at the far corner of the margin and one beside the window. Both vanish on closing,
    // which shows that the margin is saved without a shadow too, and that output put there while
    // the window is open is lost.
    vid_put_cell(8, 31, 'M', 0x4F);
    vid_put_cell(6, 30, 'M', 0x4F);
    window_close(w);
    EXPECT_EQ(pc.screen(), before);
}

TEST(Drawing, PrimitivesStoreTheirCells) {
    Pc pc;
    pc.fill_pattern();
    // No take-over here: the drawing calls work once the video mode has been queried, and the
    // pattern stays on the screen as a background.
    vid_query_mode();
    // The low byte goes into the left cell and the high byte into the right one, both with the
    // attribute; a zero high byte does not end the character early.
    put_wide_char(1, 1, 0x00A2, 0x1E);
    EXPECT_EQ(pc.cell(1, 1), cell_of(0xA2, 0x1E));
    EXPECT_EQ(pc.cell(1, 2), cell_of(0x00, 0x1E)) << "a zero byte is stored too";
    // The length includes the two end pieces: 4 rows are a tee at the top, two line characters and
    // a tee at the bottom.
    draw_vsplit(3, 40, 4, 0x0E);
    EXPECT_EQ(pc.cell(3, 40), cell_of(0xC2, 0x0E));
    EXPECT_EQ(pc.cell(4, 40), cell_of(0xB3, 0x0E));
    EXPECT_EQ(pc.cell(5, 40), cell_of(0xB3, 0x0E));
    EXPECT_EQ(pc.cell(6, 40), cell_of(0xC1, 0x0E));
    EXPECT_EQ(pc.cell(7, 40), Pc::pattern(7, 40));
    draw_hsplit(10, 5, 3, 0x0E);
    EXPECT_EQ(pc.text(10, 5, 3), "\xC3\xC4\xB4");
    EXPECT_EQ(pc.cell(10, 4), Pc::pattern(10, 4));
    EXPECT_EQ(pc.cell(10, 8), Pc::pattern(10, 8));
    // The count is in two-column characters, so 2 fill four cells, and 0x7A79 appears as "yz"
    // because the low byte comes first.
    draw_wide_hline(12, 0, 2, 0x7A79, 0x07);
    EXPECT_EQ(pc.text(12, 0, 5), std::string("yzyz") + char(Pc::pattern(12, 4)));
    draw_wide_vline(14, 0, 2, 0x7A79, 0x07);
    EXPECT_EQ(pc.text(15, 0, 3), std::string("yz") + char(Pc::pattern(15, 2)));
    EXPECT_EQ(pc.cell(16, 0), Pc::pattern(16, 0));
    const std::vector<uint16_t> before = pc.screen();
    // A length of zero or less, a shadow attribute of -1 and a frame without height or width must
    // all draw nothing. Callers may pass sizes that came out empty, so these calls have to end
    // before any loop or corner is reached.
    draw_hline(20, 5, 0, 'x', 0x07);
    draw_vline(20, 5, -3, 'x', 0x07);
    draw_hsplit(20, 5, 0, 0x07);
    draw_vsplit(20, 5, -1, 0x07);
    draw_shadow(20, 5, 2, 4, -1);
    draw_frame(20, 5, 0, 10, 0x07, BORDER_SINGLE);
    draw_frame(20, 5, 3, 0, 0x07, BORDER_SINGLE);
    EXPECT_EQ(pc.screen(), before);
}

TEST(Big5Texts, StoredAsBig5) {
    // The bytes are compared one by one, so saving the texts in another encoding is noticed. The
    // border must also stay at 16 bytes, eight characters of two, since its length is what selects
    // the two-column frame.
    EXPECT_EQ(std::string(BIG5_WINDOWS_DEMO_TITLE), "\xB5\xF8\xB5\xA1\xA5\xDC\xBD\x64");
    EXPECT_EQ(std::string(BORDER_BIG5_SINGLE), "\xA2\x77\xA2\x77\xA2\x78\xA2\x78\xA2\x7A\xA2\x7B\xA2\x7C\xA2\x7D");
}

// ---- running out of far memory ------------------------------------------------------------

TEST(WindowDeathTest, NoMemoryForTheScreenUnderAWindowEndsWithCode1) {
    sim::Config cfg;
    // 2000 cells of 2 bytes are 4000, and 16 more cover the block's overhead. The window would
    // need another (4 + 1) * (60 + 2) * 2 = 620 bytes, which are no longer there.
    cfg.far_heap_bytes = 4000 + 16;  // the whole-screen save of the take-over, nothing more
    Pc pc(cfg);
    screen_open(1, 7, 1);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_END);
    // The statement runs in a child process, so ending the program there does not end the test
    // run; the message is looked for on standard error.
    EXPECT_EXIT(window_show(w), ::testing::ExitedWithCode(1), "Memory not enough !");
}

TEST(WindowDeathTest, ClosingFreesTheSavedScreen) {
    sim::Config cfg;
    // A window of 4 x 60 is saved with its margin as 5 rows of 62 cells: 620 bytes and 16 of
    // overhead, 636 a window. Two blocks fill the heap, so one that is not freed makes a later
    // round fail.
    cfg.far_heap_bytes = 2 * (5 * 62 * 2 + 16);  // two windows' saved areas
    Pc pc(cfg);
    // Save is 0 because a copy of the whole screen would take the heap that is measured out for
    // the two windows.
    screen_open(1, 7, 0);
    // A block left allocated would end the child with code 1 within a few rounds.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 10; ++i) {
                Window* a = nullptr;
                Window* b = nullptr;
                window_create(&a, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_END);
                window_show(a);
                window_create(&b, WIN_TOP, 8, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_END);
                window_show(b);
                // Odd rounds close both windows at once, even rounds one by one, so both ways have
                // to free their blocks.
                if (i % 2) window_close_all();
                else {
                    // Hiding gives the saved block back to the heap; the close that follows must
                    // not free it again.
                    window_hide(a);
                    window_close(a);
                    window_close(b);
                }
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
