// Formatted output into the current window against the simulated PC: the control bytes,
// wrapping, scrolling, the hardware cursor, the buffer's cut, and standard output when
// there is no window to write into.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/core/window_test_pc.h"
#include "tests/support/table.h"
#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

using window_test::cell_of;
using window_test::Pc;

// Differs from the 7 that screen_open fills the screen with here, so a cell the window wrote,
// blanks included, can be told from one it left alone.
constexpr uint8_t TEXT_ATTR = 0x1E;

// The main screen's work window: interior rows 7-16, columns 11-68 (58 columns).
Window* work_window() {
    // The frame takes one cell a side: rows 6 + 1 = 7 to 6 + 12 - 2 = 16, columns 10 + 1 = 11 to
    // 10 + 60 - 2 = 68.
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 6, WIN_LEFT, 10, WIN_HEIGHT, 12, WIN_WIDTH, 60, WIN_ATTR, TEXT_ATTR, WIN_BORDER,
                  BORDER_DOUBLE, WIN_BORDER_ATTR, 0x0E, WIN_END);
    window_show(w);
    return w;
}

// The digit shows a character's offset modulo 10. In digits(60) the last two, offsets 58 and 59,
// are "89", which is what must turn up on the second line after a wrap at 58.
std::string digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += char('0' + i % 10);
    return s;
}

// Keeps the trace message on one line by spelling out the four control bytes it knows; other
// bytes, such as 0x1B, go through unchanged.
std::string printable(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else if (c == '\t') s += "\\t";
        else if (c == '\a') s += "\\a";
        else s += c;
    }
    return s;
}

struct Text {
    int row, col;
    std::string text;  // characters expected from (row, col) on, each in the window's attribute
};

// The column simply counts up, so one Text has to fit in a single screen row. Expected strings
// often end in a blank to prove that nothing was written after the text.
void expect_text(const Pc& pc, const Text& t) {
    for (size_t i = 0; i < t.text.size(); ++i)
        EXPECT_EQ(pc.cell(t.row, t.col + int(i)), cell_of(uint8_t(t.text[i]), TEXT_ATTR))
            << "row " << t.row << " column " << t.col + int(i);
}

// Checks that the window's row and column, its cell pointer and the hardware cursor all name one
// place. The BIOS position has the row in the high byte: row 7, column 23 is 0x0717.
void expect_cursor(const Pc& pc, const Window* w, int row, int col) {
    EXPECT_EQ(w->cursor_row, row);
    EXPECT_EQ(w->cursor_col, col);
    EXPECT_EQ(sim::Machine::physical(w->cursor_cell), pc.cell_address(row, col));
    EXPECT_EQ(pc.cursor_pos(), (row << 8) | col) << "hardware cursor";
}

TEST(WindowPrintf, ControlBytesWrappingAndTheCursor) {
    // Each entry of calls is a window_printf of its own, so the cursor has to carry over from one
    // call to the next.
    struct Case {
        const char* name;
        std::vector<std::string> calls;
        int cursor_row, cursor_col;
        std::vector<Text> cells;
    };
    // The line breaks as soon as column 68 is filled, so 58 characters already leave the cursor on
    // row 8 and a line feed after them moves it to row 9. A tab adds a fixed 8 columns instead of
    // seeking a tab stop: after "a" it goes from 12 to 20. From 11 + 49 = 60 it reaches 68 and
    // stays; from 11 + 55 = 66 it would reach 74, so it goes to the start of row 8.
    const Case cases[] = {
        {.name = "plain text",
         .calls = {"Flash Type: "},
         .cursor_row = 7,
         .cursor_col = 23,
         .cells = {{7, 11, "Flash Type: "}}},
        {.name = "full line then line feed leaves an empty line",
         .calls = {std::string(58, 'x') + "\n"},
         .cursor_row = 9,
         .cursor_col = 11,
         .cells = {{7, 11, std::string(58, 'x')}, {8, 11, std::string(58, ' ')}}},
        {.name = "exactly the interior's width breaks the line at once",
         .calls = {std::string(58, 'x')},
         .cursor_row = 8,
         .cursor_col = 11,
         .cells = {}},
        {.name = "wrap at the right edge",
         .calls = {digits(60)},
         .cursor_row = 8,
         .cursor_col = 13,
         .cells = {{7, 11, digits(58)}, {8, 11, "89 "}}},
        {.name = "line feed",
         .calls = {"ab\ncd"},
         .cursor_row = 8,
         .cursor_col = 13,
         .cells = {{7, 11, "ab "}, {8, 11, "cd "}}},
        {.name = "tab skips 8 columns and keeps their cells",
         .calls = {"XXXXXXXXXXXX\r", "a\tb"},
         .cursor_row = 7,
         .cursor_col = 21,
         .cells = {{7, 11, "aXXXXXXXXbXX"}}},
        {.name = "tab onto the last column stays on the line",
         .calls = {digits(49) + "\t"},
         .cursor_row = 7,
         .cursor_col = 68,
         .cells = {}},
        {.name = "tab past the right edge starts the next line",
         .calls = {digits(55) + "\tZ"},
         .cursor_row = 8,
         .cursor_col = 12,
         .cells = {{7, 11, digits(55) + "   "}, {8, 11, "Z "}}},
        {.name = "carriage return", .calls = {"ab\rc"}, .cursor_row = 7, .cursor_col = 12, .cells = {{7, 11, "cb "}}},
        {.name = "progress line overwrites itself",
         .calls = {"Loading... -\r", "Loading... \\\r"},
         .cursor_row = 7,
         .cursor_col = 11,
         .cells = {{7, 11, "Loading... \\ "}}},
        {.name = "older longer text stays",
         .calls = {"abcdef\r", "xy"},
         .cursor_row = 7,
         .cursor_col = 13,
         .cells = {{7, 11, "xycdef "}}},
        {.name = "other control bytes are characters",
         .calls = {"\a\x1b"},
         .cursor_row = 7,
         .cursor_col = 13,
         .cells = {{7, 11, "\a\x1b "}}},
    };
    for (const Case& c : cases) {
        std::string calls;
        for (const std::string& call : c.calls) calls += " \"" + printable(call) + "\"";
        SCOPED_TRACE(std::string(c.name) + ":" + calls);
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = work_window();
        // The result counts formatted characters, not cells: "ab\ncd" gives 5 although four cells
        // are written. Passing the text through "%s" keeps it from being read as a format.
        for (const std::string& call : c.calls) EXPECT_EQ(window_printf("%s", call.c_str()), int(call.size()));
        expect_cursor(pc, w, c.cursor_row, c.cursor_col);
        for (const Text& t : c.cells) expect_text(pc, t);
        EXPECT_TRUE(pc.m.tones().empty()) << "a bell byte is stored, not sounded";
        // Columns 10 and 69 are the frame beside the interior. A wrap or tab that went one column
        // too far would overwrite the right-hand one.
        for (int row = 6; row <= 17; ++row) {
            ASSERT_EQ(pc.cell(row, 10), cell_of(row == 6 ? 0xC9 : row == 17 ? 0xC8 : 0xBA, 0x0E)) << row;
            ASSERT_EQ(pc.cell(row, 69), cell_of(row == 6 ? 0xBB : row == 17 ? 0xBC : 0xBA, 0x0E)) << row;
        }
    }
}

TEST(WindowPrintf, PastTheBottomLineTheInteriorScrollsUp) {
    struct Case {
        const char* name;
        std::string last;  // printed after ten lines "L0".."L9", the last on row 16
        std::string row15, row16;
        int cursor_col;
    };
    // After "L9" the cursor is at column 13. "!" and 55 digits fill columns 13 to 68 exactly,
    // which breaks the line and scrolls, so "ab" starts the new bottom row and leaves the cursor
    // at 13.
    const Case cases[] = {
        {.name = "line feed on the bottom line", .last = "\n", .row15 = "L9", .row16 = "", .cursor_col = 11},
        {.name = "wrap on the bottom line",
         .last = "!" + digits(55) + "ab",
         .row15 = "L9!" + digits(55),
         .row16 = "ab",
         .cursor_col = 13},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        screen_open(1, 7, 1);
        Window* w = work_window();
        // The line feed goes before each line except the first, so "L9" ends on row 16 with
        // nothing scrolled yet.
        for (int i = 0; i < 10; ++i) window_printf(i == 0 ? "L%d" : "\nL%d", i);
        expect_cursor(pc, w, 16, 13);
        window_printf("%s", c.last.c_str());
        // One scroll drops "L0" and moves the rest up a row: row 7 shows "L1", row 14 shows "L8".
        for (int row = 7; row <= 14; ++row) expect_text(pc, {row, 11, "L" + std::to_string(row - 6) + " "});
        // Padding to the full 58 columns also catches old text left behind on the row.
        expect_text(pc, {15, 11, c.row15 + std::string(58 - c.row15.size(), ' ')});
        expect_text(pc, {16, 11, c.row16 + std::string(58 - c.row16.size(), ' ')});
        expect_cursor(pc, w, 16, c.cursor_col);
        EXPECT_EQ(pc.cell(16, 10), cell_of(0xBA, 0x0E));
        EXPECT_EQ(pc.cell(17, 11), cell_of(0xCD, 0x0E)) << "the frame does not scroll";
        EXPECT_EQ(pc.cell(6, 11), cell_of(0xCD, 0x0E));
    });
}

TEST(WindowPrintf, FormatsLikePrintf) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = work_window();
    // 4 + 1 + 1 + 1 + 1 + 1 + 8 = 17 characters, which puts the cursor at 11 + 17 = 28.
    EXPECT_EQ(window_printf("%04x %c %s %08lx", 0x1ab, 'q', "s", 0x12345678L), 17);
    expect_text(pc, {7, 11, "01ab q s 12345678 "});
    expect_cursor(pc, w, 7, 28);
}

TEST(WindowPrintf, TextLongerThanTheBufferIsCut) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = nullptr;
    // Without a border all 20 x 78 = 1560 cells take text, more than the buffer holds, so the cut
    // text fits without scrolling.
    window_create(&w, WIN_HEIGHT, 20, WIN_WIDTH, 78, WIN_BORDER, nullptr, WIN_ATTR, TEXT_ATTR, WIN_END);
    window_show(w);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += char('A' + i % 26);
    // The result is the length after the cut, not the 2000 characters that were asked for.
    EXPECT_EQ(window_printf("%s", text.c_str()), FORMAT_BUFFER_SIZE - 1);
    for (int i = 0; i < 20 * 78; ++i) {
        const uint8_t expected = i < FORMAT_BUFFER_SIZE - 1 ? uint8_t(text[i]) : ' ';
        ASSERT_EQ(pc.cell(i / 78, i % 78), cell_of(expected, TEXT_ATTR)) << "character " << i;
    }
    // The literal 1003 also pins the buffer size at 1004: the cursor ends on row 12, column 67, as
    // 12 * 78 + 67 = 1003.
    expect_cursor(pc, w, 1003 / 78, 1003 % 78);
}

TEST(WindowPrintf, StartsWhereTheWindowsCursorWasMoved) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = work_window();
    window_printf("abc");
    // Only row and column are changed, not cursor_cell. window_printf has to work out the cell
    // from them again, or "m" would land right after "abc".
    w->cursor_row = 10;
    w->cursor_col = 30;
    window_printf("m");
    expect_text(pc, {10, 30, "m "});
    expect_cursor(pc, w, 10, 31);
}

TEST(WindowPrintf, NewAttributeServesLaterTextAndScrollingOnly) {
    Pc pc;
    screen_open(1, 7, 1);
    Window* w = work_window();
    window_printf("a");
    window_set_attr(w, 0x4F);
    EXPECT_EQ(pc.cell(7, 11), cell_of('a', TEXT_ATTR)) << "nothing redrawn";
    window_printf("b");
    current_window_set_attr(0x2A);
    window_printf("c");
    // A null window is ignored. The line scrolled in further on has 0x2A, which shows that 0x11
    // reached no window.
    window_set_attr(nullptr, 0x11);
    EXPECT_EQ(pc.cell(7, 12), cell_of('b', 0x4F));
    EXPECT_EQ(pc.cell(7, 13), cell_of('c', 0x2A));
    // Nine line feeds take the cursor from row 7 to row 16; the tenth scrolls the interior once.
    for (int i = 0; i < 10; ++i) window_newline();
    EXPECT_EQ(pc.cell(16, 40), cell_of(' ', 0x2A)) << "the line scrolled in";
    EXPECT_EQ(pc.cell(7, 40), cell_of(' ', TEXT_ATTR)) << "an older line scrolled up";
}

TEST(WindowNewline, StartsTheNextLineAndNeedsACurrentWindow) {
    Pc pc;
    screen_open(1, 7, 1);
    // Row 3, column 4, set after the take-over so that any cursor movement by the next two calls
    // would show.
    pc.set_cursor(0x0304, 0x0F11);
    window_newline();
    current_window_set_attr(0x11);
    EXPECT_EQ(pc.cursor_pos(), 0x0304) << "no current window, nothing moves";
    Window* w = work_window();
    window_printf("abc");
    window_newline();
    expect_cursor(pc, w, 8, 11);
}

TEST(WindowPrintf, WithoutACurrentWindowWritesToStandardOutput) {
    struct Case {
        const char* name;
        bool open, with_window, close_window, close_screen;
    };
    const Case cases[] = {
        {.name = "before the take-over",
         .open = false,
         .with_window = false,
         .close_window = false,
         .close_screen = false},
        {.name = "taken over, no window yet",
         .open = true,
         .with_window = false,
         .close_window = false,
         .close_screen = false},
        {.name = "taken over, last window closed",
         .open = true,
         .with_window = true,
         .close_window = true,
         .close_screen = false},
        {.name = "after the release", .open = true, .with_window = true, .close_window = false, .close_screen = true},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        if (c.open) screen_open(1, 7, 1);
        // Where close_window is false the window is left for screen_close to dispose of, which
        // must also clear current_window.
        if (c.with_window) {
            Window* w = work_window();
            if (c.close_window) window_close(w);
        }
        if (c.close_screen) screen_close();
        // Standard output is used just when current_window is null, so each case has to reach that
        // state first.
        ASSERT_EQ(current_window, nullptr);
        const std::vector<uint16_t> before = pc.screen();
        testing::internal::CaptureStdout();
        const int one = window_printf("%s", "x");
        const int more = window_printf("<%d %s>\n", 42, "done");
        // Text may still sit in the stdio buffer; it has to be flushed before the captured output
        // is read.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "x<42 done>\n");
        EXPECT_EQ(one, 1);
        // "<42 done>" is 9 characters and the line feed makes 10, the same count as for output
        // into a window.
        EXPECT_EQ(more, 10);
        EXPECT_EQ(pc.screen(), before);
    });
}

}  // namespace
