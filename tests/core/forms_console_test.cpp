// A window as a console, and output at fixed places, against the simulated PC; without a
// window, against the host's standard input and output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"
#include "textwin/bios_video.h"
#include "textwin/forms/console_input.h"
#include "textwin/forms/positioned_output.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;
using window_test::cell_of;

constexpr int16_t WINDOW_ATTR = 0x1E;

// Interior rows 3-8, columns 11-48; the output cursor at (3, 11).
Window* open_console() {
    screen_open(1, 7, 0);
    Window* w = nullptr;
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 8, WIN_WIDTH, 40, WIN_ATTR, WINDOW_ATTR, WIN_END);
    window_show(w);
    return w;
}

// The process's standard input read from `text`, in a file of the test's own.
struct StandardInput {
    // Members are destroyed after the destructor's body has run, so stdin has already left the
    // file when this directory object goes.
    testing_support::TempDir dir{"tarnwick_forms_stdin"};
    explicit StandardInput(const std::string& text) {
        dir.write("stdin.txt", text);
        EXPECT_NE(std::freopen(dir.path("stdin.txt").c_str(), "r", stdin), nullptr);
    }
    // Leaves stdin on an empty source, so that code run later meets the end of input and not a
    // leftover line.
    ~StandardInput() { std::freopen("/dev/null", "r", stdin); }
};

TEST(WinScanf, ConvertsTheLineIntoEachPointer) {
    struct Case {
        const char* format;
        const char* keys;
        uint8_t esc_cancels;
        int16_t result;
        int a, b, c;
    };
    // A result of -1 does not mean that nothing was stored: with "%d,%d" and "7,8" the first
    // conversion takes the whole word and stores 7, and the second finds no word. Nor does 2 mean
    // that two values were stored, as "x 3" shows.
    const Case cases[] = {
        {.format = "%d %d", .keys = "12 34<Enter>", .esc_cancels = 0, .result = 2, .a = 12, .b = 34, .c = -1},
        {.format = "%d %d %d", .keys = "12 34 56<Enter>", .esc_cancels = 0, .result = 3, .a = 12, .b = 34, .c = 56},
        // "7,8" is one word: the second finds the end
        {.format = "%d,%d", .keys = "7,8<Enter>", .esc_cancels = 0, .result = -1, .a = 7, .b = -1, .c = -1},
        {.format = "n=%d %d", .keys = "5 6<Enter>", .esc_cancels = 0, .result = 2, .a = 5, .b = 6, .c = -1},
        // counted whether or not it matched
        {.format = "%d %d", .keys = "x 3<Enter>", .esc_cancels = 0, .result = 2, .a = -1, .b = 3, .c = -1},
        // the second finds the end of the line
        {.format = "%d %d", .keys = "9<Enter>", .esc_cancels = 0, .result = -1, .a = 9, .b = -1, .c = -1},
        {.format = "%d", .keys = "5<Esc>", .esc_cancels = 1, .result = -1, .a = -1, .b = -1, .c = -1},
        // the blank line converts to nothing
        {.format = "%d", .keys = "5<Esc>", .esc_cancels = 0, .result = -1, .a = -1, .b = -1, .c = -1},
        {.format = "", .keys = "", .esc_cancels = 0, .result = -1, .a = -1, .b = -1, .c = -1},
    };
    const auto case_name = [&](const Case& c) { return std::string("format \"") + c.format + "\" keys " + c.keys; };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        open_console();
        // The Esc setting outlasts a call, so it is set one way or the other for a case and turned
        // off again afterwards; otherwise a case would inherit it from the one before.
        if (c.esc_cancels)
            input_esc_on();
        else
            input_esc_off();
        pc.type(c.keys);
        // The -1 shows which targets were left alone. `d` takes the third value, as `c` names the
        // case. Three pointers are passed whatever the format asks for, and the null ends them.
        int a = -1, b = -1, d = -1;
        int16_t result = -99;
        with_keys([&] { result = win_scanf(c.format, &a, &b, &d, nullptr); });
        input_esc_off();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(d, c.c);
        EXPECT_FALSE(pc.keys_left());
    });
}

TEST(WinScanf, LeavesTheFormatAndEndsTheLine) {
    Pc pc;
    Window* w = open_console();
    char format[] = "%d %d";
    int a = 0, b = 0;
    pc.type("12 34<Enter>");
    with_keys([&] { EXPECT_EQ(win_scanf(format, &a, &b, nullptr), 2); });
    EXPECT_STREQ(format, "%d %d") << "the caller's format is not cut";
    EXPECT_EQ(pc.text(3, 11, 6), "12 34 ");
    EXPECT_EQ(w->cursor_row, 4);
    EXPECT_EQ(w->cursor_col, 11);
}

TEST(WinScanf, WithoutAWindowReadsOneWordOfStandardInput) {
    Pc pc;
    StandardInput input("42 17\n");
    // A call takes one word. The first gets 42, so its second conversion has nothing to read, and
    // 17 is left for the next call.
    int a = 0, b = 0;
    EXPECT_EQ(win_scanf("%d %d", &a, &b, nullptr), -1) << "one word: the second conversion finds no input";
    EXPECT_EQ(a, 42);
    EXPECT_EQ(win_scanf("%d", &b, nullptr), 1);
    EXPECT_EQ(b, 17);
    EXPECT_EQ(win_scanf("%d", &b, nullptr), -1) << "end of input";
}

TEST(WinGets, EditsTheBufferAtTheOutputCursor) {
    struct Case {
        const char* keys;
        bool returned;
        const char* edited;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.keys); };
    testing_support::for_each_case({Case{"ab<Enter>", true, "ab   "}, Case{"ab<Esc>", false, "     "},
                                    Case{"<Enter>", true, "     "}}, case_name, [&](const Case& c) {
        Pc pc;
        Window* w = open_console();
        window_printf("Name: ");
        // The text already in the buffer sets the width of the edit, here 5. Typed characters
        // replace its blanks and the rest stay, so "ab" gives "ab   "; Esc puts the blanks back.
        char buffer[] = "     ";
        pc.type(c.keys);
        char* result = nullptr;
        with_keys([&] { result = win_gets(buffer); });
        EXPECT_EQ(result, c.returned ? buffer : nullptr);
        EXPECT_STREQ(buffer, c.edited);
        // Column 17 is the interior's first column, 11, plus the 6 characters of "Name: ".
        EXPECT_EQ(pc.text(3, 17, 5), c.edited);
        EXPECT_EQ(w->cursor_row, 4) << "the line is ended";
        EXPECT_EQ(w->cursor_col, 11);
    });
}

TEST(WinGets, EmptyBufferReturnsNullAtOnce) {
    Pc pc;
    Window* w = open_console();
    char empty[] = "";
    pc.type("<Enter>");
    // With no room to edit, no key is read and the line is not ended either: the Enter stays
    // queued and the cursor stays on row 3.
    EXPECT_EQ(win_gets(empty), nullptr);
    EXPECT_EQ(win_gets(nullptr), nullptr);
    EXPECT_TRUE(pc.keys_left());
    EXPECT_EQ(w->cursor_row, 3);
}

TEST(WinGets, WithoutAWindowReadsAtMostTheBuffersLength) {
    Pc pc;
    StandardInput input("hello world\nnext\n");
    char buffer[] = "#####";
    EXPECT_EQ(win_gets(buffer), buffer);
    EXPECT_STREQ(buffer, "hello");
    // Fills the buffer again before the next read, because the length of the text in it is the
    // limit on what is read.
    std::strcpy(buffer, "#####");
    EXPECT_EQ(win_gets(buffer), buffer) << "the rest of the long line is passed over";
    EXPECT_STREQ(buffer, "next");
    EXPECT_EQ(win_gets(buffer), nullptr);
}

TEST(WinPuts, TextAsItIsThenANewLine) {
    Pc pc;
    Window* w = open_console();
    // The count leaves out the new line. The percent sign comes through because the text is not
    // taken as a format.
    EXPECT_EQ(win_puts("100% done"), 9);
    EXPECT_EQ(pc.text(3, 11, 9), "100% done");
    EXPECT_EQ(pc.attr(3, 11), WINDOW_ATTR);
    EXPECT_EQ(w->cursor_row, 4);
    EXPECT_EQ(w->cursor_col, 11);
    // Once the take-over is closed there is no window, and the text goes to the host's standard
    // output, new line included.
    screen_close();
    testing::internal::CaptureStdout();
    win_puts("50%");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "50%\n");
}

TEST(PositionedOutput, RelativeWritesNeedAWindowAndLeaveItsCursor) {
    Pc pc;
    screen_open(1, 7, 0);
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    // A take-over is open but no window has been made, so there is nothing for these positions to
    // be relative to, and the five calls must leave the pattern alone.
    win_put_str(0, 0, "x");
    win_put_str_attr(0, 0, "x", 0x40);
    win_put_nstr(0, 0, "x", 1, 0x40);
    win_put_nstr_plain(0, 0, "x", 1);
    win_put_char(0, 0, 'x', 0x40);
    EXPECT_EQ(pc.screen(), before) << "no current window";

    Window* w = nullptr;
    // The window is not shown, so the pattern stays around the written cells and tells how far a
    // write went. Positions count from the interior: (1, 2) is row 3 + 1 = 4, column 11 + 2 = 13.
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 8, WIN_WIDTH, 40, WIN_ATTR, WINDOW_ATTR, WIN_END);
    win_put_nstr(1, 2, "hello", 3, 0x40);
    EXPECT_EQ(pc.text(4, 13, 3), "hel");
    EXPECT_EQ(pc.cell(4, 16), window_test::Pc::pattern(4, 16)) << "three cells only";
    EXPECT_EQ(pc.attr(4, 13), 0x40);
    // The count is a limit: 9 is asked for, but the text ends after 2 cells and the third keeps
    // its pattern.
    win_put_nstr(2, 0, "ab", 9, 0x40);
    EXPECT_EQ(pc.text(5, 11, 2), "ab");
    EXPECT_EQ(pc.cell(5, 13), window_test::Pc::pattern(5, 13)) << "n beyond the text";
    win_put_nstr_plain(3, 0, "cd", 1);
    EXPECT_EQ(pc.cell(6, 11), cell_of('c', WINDOW_ATTR));
    win_put_str(4, 0, "ef");
    EXPECT_EQ(pc.cell(7, 12), cell_of('f', WINDOW_ATTR));
    win_put_str_attr(5, 0, "gh", 0x31);
    EXPECT_EQ(pc.cell(8, 11), cell_of('g', 0x31));
    win_put_char(5, 5, 'z', 0x22);
    win_put_char(5, 6, 0, 0x22);
    EXPECT_EQ(pc.cell(8, 16), cell_of('z', 0x22));
    EXPECT_EQ(pc.cell(8, 17), window_test::Pc::pattern(8, 17)) << "character 0 writes nothing";
    EXPECT_EQ(w->cursor_row, 3);
    EXPECT_EQ(w->cursor_col, 11);
}

TEST(PositionedOutput, NumbersAndFormattedTextAtAbsolutePlaces) {
    Pc pc;
    put_int(1, 0, -32768, 0x07);
    put_long(2, 0, 2147483647, 0x07);
    // The 3 counts significant digits, not decimals: 3.14159 becomes 3.14, and 1234567 becomes
    // 1.23e+06.
    put_real(3, 0, 3.14159, 3, 0x07);
    put_real(4, 0, 1234567.0, 3, 0x07);
    put_printf(5, 0, 0x4F, "%s=%04x", "ax", 0x1F);
    EXPECT_EQ(pc.text(1, 0, 7), "-32768 ");
    EXPECT_EQ(pc.text(2, 0, 11), "2147483647 ");
    EXPECT_EQ(pc.text(3, 0, 5), "3.14 ");
    EXPECT_EQ(pc.text(4, 0, 9), "1.23e+06 ");
    EXPECT_EQ(pc.text(5, 0, 8), "ax=001f ");
    EXPECT_EQ(pc.attr(5, 0), 0x4F);
}

TEST(PositionedOutput, TeletypeMovesTheBiosCursor) {
    Pc pc;
    vid_set_cursor_pos(10, 0);
    // The 6 counts the characters sent: a, b, 1, the carriage return, the line feed and c. The two
    // controls bring the cursor to the start of row 11, so d follows c there and the cursor ends
    // at column 2.
    EXPECT_EQ(tty_printf("ab%d\r\nc", 1), 6);
    tty_putc('d');
    EXPECT_EQ(pc.text(10, 0, 3), "ab1");
    EXPECT_EQ(pc.text(11, 0, 2), "cd");
    EXPECT_EQ(pc.cursor_pos(), (11 << 8) | 2);
}

}  // namespace
