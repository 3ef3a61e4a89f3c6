// The headless front end: key supply from a script or a stream, the screen snapshots and
// their log, and the end of a run whose keys are used up.
#include "pc/host/headless.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/sim/host/config.h"
#include "pc/sim/board/machine.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each word carries the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 1Eh with 'a' (61h). F1 types no character, so its low byte is 0.
constexpr uint16_t KEY_A = 0x1E61, KEY_B = 0x3062, KEY_ENTER = 0x1C0D, KEY_F1 = 0x3B00;

// getline drops each '\n' and gives no extra empty line after a final one, so a snapshot of a
// header and 25 rows splits into exactly 26 lines. Empty text gives no lines at all.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The header lines of a screens log, in order.
std::vector<std::string> screen_headers(const std::string& log) {
    std::vector<std::string> headers;
    // Searching backwards from position 0 can match only at the start of the line, so a row that
    // merely contains these words is not counted as a header.
    for (const std::string& line : split_lines(log))
        if (line.rfind("--- screen ", 0) == 0) headers.push_back(line);
    return headers;
}

// ---- snapshot format ------------------------------------------------------------------

struct BlankPage {
    // A text page alternates character and attribute bytes. The cells are filled with real spaces
    // and attribute 07h, so a test need only write the character bytes it cares about.
    std::array<uint8_t, TEXT_PAGE_BYTES> bytes{};
    BlankPage() {
        for (size_t i = 0; i < bytes.size(); i += TEXT_CELL_BYTES) {
            bytes[i] = ' ';
            bytes[i + 1] = 0x07;
        }
    }
};

// Times are cut to whole microseconds, not rounded: 1'234'567'890 ns prints as 1.234567 and
// 999'999 ns as 0.000999. The cursor position has the row in the high byte and the column in the
// low byte, so 0x1805 is 24,5 and 0x0A4F is 10,79. Row 0x19 is 25, one past the last row. Shape
// 0x1F1F still shows a cursor, since bit 5 of its start line is clear.
TEST(ScreenSnapshot, HeaderGivesNumberReasonTimeAndCursor) {
    const BlankPage page;
    const struct {
        int number;
        std::string_view reason;
        uint64_t now_ns;
        uint16_t cursor_pos, cursor_type;
        std::string header;
    } cases[] = {
        {1, "key wait", 0, 0x0000, 0x0607, "--- screen 1: key wait, 0.000000 s, cursor 0,0 ---"},
        {12, "exit", 1'234'567'890, 0x1805, 0x0607,
         "--- screen 12: exit, 1.234567 s, cursor 24,5 ---"},
        {3, "keys used up", 5'000'000'000'999, 0x0A4F, 0x0D0E,
         "--- screen 3: keys used up, 5000.000000 s, cursor 10,79 ---"},
        {2, "key wait", 999'999, 0x0000, 0x1F1F,
         "--- screen 2: key wait, 0.000999 s, cursor 0,0 ---"},
        // Start line bit 5 is the BIOS's "cursor off"; a row below the screen hides it too.
        {4, "key wait", 60'000'000'000, 0x0102, 0x2607,
         "--- screen 4: key wait, 60.000000 s, cursor off ---"},
        {5, "key wait", 1'000, 0x0102, 0x2000,
         "--- screen 5: key wait, 0.000001 s, cursor off ---"},
        {6, "key wait", 0, 0x1900, 0x0607, "--- screen 6: key wait, 0.000000 s, cursor off ---"},
    };
    const auto case_name = [&](const auto& c) { return testing::PrintToString(c.header); };
    testing_support::for_each_case(cases, case_name, [&](const auto& c) {
        const ScreenState state{c.now_ns, c.cursor_pos, c.cursor_type, TextPage(page.bytes)};
        const std::string text = format_screen(c.number, c.reason, state);
        // Only the first line is compared here; the rows below it have their own test.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.header);
    });
}

TEST(ScreenSnapshot, TwentyFiveRowsOfEightyFollowTheHeader) {
    BlankPage page;
    const std::string hello = "Hello";
    for (size_t i = 0; i < hello.size(); ++i) page.bytes[i * TEXT_CELL_BYTES] = uint8_t(hello[i]);
    // This is the character byte of the last cell, row 24 column 79. Its glyph takes three bytes
    // in UTF-8, so that line is 80 glyphs but 82 bytes long, and a check by byte length would
    // mislead.
    page.bytes[TEXT_PAGE_BYTES - TEXT_CELL_BYTES] = 0xC9;
    const std::string text = format_screen(1, "exit", {0, 0, 0x0607, TextPage(page.bytes)});
    // The closing newline lets the header of a following snapshot start on a line of its own.
    ASSERT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_EQ(lines.size(), 1u + TEXT_ROWS);
    EXPECT_EQ(lines[1], hello + std::string(75, ' '));
    EXPECT_EQ(lines[2], std::string(80, ' '));
    EXPECT_EQ(lines[25], std::string(79, ' ') + "╔");
}

// ---- key supply -----------------------------------------------------------------------

std::optional<uint16_t> next(KeySupply& supply) {
    // take() is called only once next(true) has reported a key. An empty result means either that
    // the keys are used up or that the script has an error; supply.error() tells the two apart.
    if (!supply.next(true)) return std::nullopt;
    return supply.take().key_word;
}

// Collects keys until the first empty answer, so an error in the script ends the loop just as the
// end of the keys does. Callers check error() afterwards.
std::vector<uint16_t> drain(KeySupply& supply) {
    std::vector<uint16_t> keys;
    while (const std::optional<uint16_t> key = next(supply)) keys.push_back(*key);
    return keys;
}

TEST(KeySupply, ParsedScriptGivesItsKeysThenNothing) {
    KeySupply supply({KEY_A, KEY_ENTER, KEY_F1});
    EXPECT_EQ(drain(supply), std::vector<uint16_t>({KEY_A, KEY_ENTER, KEY_F1}));
    // Asking again after the end must give the same answer, not start the script over.
    EXPECT_FALSE(next(supply));
    EXPECT_FALSE(supply.error());
    EXPECT_THAT(supply.name(), HasSubstr("TARNWICK_SIM_KEYS"));
}

TEST(KeySupply, StreamIsParsedInTheScriptSyntax) {
    char text[] = "ab<enter>\r\n<0x3B00><";
    // The size leaves out the terminating NUL, which would otherwise reach the parser as one more
    // byte.
    std::FILE* input = fmemopen(text, sizeof text - 1, "r");
    ASSERT_TRUE(input);
    KeySupply supply(input, "standard input");
    // The \r\n pair gives one Enter, on top of the one from <enter>. The last '<' might open a
    // name until the stream ends; only then is it typed as 0x333C.
    EXPECT_EQ(drain(supply),
              std::vector<uint16_t>({KEY_A, KEY_B, KEY_ENTER, KEY_ENTER, KEY_F1, 0x333C}));
    EXPECT_FALSE(supply.error());
    std::fclose(input);
}

// Keys ahead of the bad name are still delivered: 'a' comes out first, and the error then gives
// offset 1, the place of the '<' counted from the start of the stream. The 'b' behind it is never
// handed out.
TEST(KeySupply, StreamNamingNoKeyStopsWithTheError) {
    char text[] = "a<Bogus>b";
    std::FILE* input = fmemopen(text, sizeof text - 1, "r");
    ASSERT_TRUE(input);
    KeySupply supply(input, "standard input");
    EXPECT_EQ(next(supply), KEY_A);
    EXPECT_FALSE(next(supply));
    ASSERT_TRUE(supply.error());
    EXPECT_EQ(supply.error()->offset, 1u);
    EXPECT_FALSE(next(supply)) << "nothing is read past the error";
    std::fclose(input);
}

// A pipe still open for writing: reading ahead to its end would block this test forever.
TEST(KeySupply, PipeIsReadOnlyAsFarAsTheNextKey) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* input = fdopen(fds[0], "r");
    ASSERT_TRUE(input);
    KeySupply supply(input, "standard input");
    // Writes this short fit in the pipe's buffer, so a single thread can write first and read
    // afterwards. 'a' must come out although an unfinished name is already waiting behind it.
    ASSERT_EQ(write(fds[1], "a<Ent", 5), 5);
    EXPECT_EQ(next(supply), KEY_A);
    // The name goes on in the next write, which the first read cannot have seen.
    ASSERT_EQ(write(fds[1], "er>b", 4), 4);
    EXPECT_EQ(next(supply), KEY_ENTER);
    EXPECT_EQ(next(supply), KEY_B);
    // Closing the write end is what gives the reader an end of file. Asking for another key before
    // this would block.
    close(fds[1]);
    EXPECT_FALSE(next(supply));
    EXPECT_FALSE(supply.error());
    std::fclose(input);
}

// ---- the front end over a machine -----------------------------------------------------

void put_text(sim::Machine& m, int row, int column, std::string_view text) {
    // Writes character bytes only and leaves the attributes as they were. Row 12, column 30 is
    // cell 12 * 80 + 30 = 990, so byte 1980 from the video base. Nothing stops at column 79:
    // longer text runs on into the next row. Since the base is asked of the machine, this works
    // for the monochrome page too.
    for (char c : text)
        m.store<uint8_t>(m.video_base() + (uint32_t(row) * TEXT_COLUMNS + uint32_t(column++)) * 2,
                         uint8_t(c));
}

// Both divisions truncate, which matches the way the log header cuts its time; rounding here would
// make the expected headers differ now and then. 1'234'567'890 ns gives 1 and 234567.
std::string seconds_of(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", (unsigned long long)(ns / 1'000'000'000),
                  (unsigned long long)(ns / 1'000 % 1'000'000));
    return text;
}

// The cursor as the program sets it on the CRT controller (ports 3D4h/3D5h): start address
// and location in cells, the shape as start and end registers.
void program_crtc(uint16_t start, uint16_t location, uint16_t shape) {
    // Each 16-bit value goes to a pair of registers, high byte first: port 3D4h selects the
    // register and 3D5h takes its data, so the order of the four writes matters. Location 247 (row
    // 3, column 7) puts 00h in register 0Eh and F7h in 0Fh.
    const uint16_t words[][2] = {{0x0C, start}, {0x0E, location}, {0x0A, shape}};
    for (const auto& [high, value] : words) {
        pc::port_out8(0x3D4, uint8_t(high));
        pc::port_out8(0x3D5, uint8_t(value >> 8));
        pc::port_out8(0x3D4, uint8_t(high + 1));
        pc::port_out8(0x3D5, uint8_t(value));
    }
}

// The machine m comes from the SimPc base, and the log lies in a temporary directory, so each test
// starts with a new PC and without a log file.
class HeadlessFrontEndTest : public testing::Test, protected testing_support::SimPc {
protected:
    // Where the screen shows it: row high, column low.
    void show_cursor(uint16_t pos, uint16_t shape) { program_crtc(0, uint16_t((pos >> 8) * 80 + (pos & 0xFF)), shape); }
    // A failed ASSERT in a helper leaves only the helper; the test that called it goes on, with
    // the failure recorded.
    void open_log(HeadlessFrontEnd& front_end) {
        std::string error;
        ASSERT_TRUE(front_end.open_screen_log(log_path, error)) << error;
    }
    // Reads the file anew on each call while the front end may still hold it open, so the tests
    // depend on each snapshot having reached the file by the time the front end's call returns.
    std::string log() const { return testing_support::file_bytes(log_path); }

    // Must stay ahead of log_path, which is built from it: members are initialised in the order of
    // their declaration.
    const testing_support::TempDir dir{"headless_test"};
    const std::string log_path = dir.path("screens.txt");
};

TEST_F(HeadlessFrontEndTest, SinglePollTakesNoKeyAndLogsNothing) {
    HeadlessFrontEnd front_end(KeySupply({KEY_A}));
    open_log(front_end);
    // The second argument says whether the program is waiting for a key. With false it only looks,
    // so an undelayed key stays in the script and no screen is logged.
    EXPECT_FALSE(front_end.key_wanted(m, false));
    EXPECT_FALSE(front_end.key_wanted(m, false));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_A) << "the polls left the key in the script";
}

TEST_F(HeadlessFrontEndTest, DelayedKeyIsTypedWhenDueWaitingOrNot) {
    constexpr uint16_t KEY_ESC = 0x011B;
    // The delay is in milliseconds, while the machine's clock advances in nanoseconds. After A is
    // taken, Esc is still held back at 99 ms and comes at 100 ms. A delay of 0 makes B an ordinary
    // key, handed out only to a waiting program.
    HeadlessFrontEnd front_end(KeySupply({ScriptKey(KEY_A), ScriptKey(KEY_ESC, 100), ScriptKey(KEY_B, 0)}));
    open_log(front_end);
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_A);
    m.advance(99'000'000);
    EXPECT_EQ(front_end.key_wanted(m, false), std::nullopt) << "not due yet";
    // An empty answer to a wait means here that a key is pending but not yet due. It must not be
    // taken for used-up keys, which would end the run.
    EXPECT_EQ(front_end.key_wanted(m, true), std::nullopt) << "a wait does not hurry it";
    m.advance(1'000'000);
    EXPECT_EQ(front_end.key_wanted(m, false), KEY_ESC) << "due: typed while the program works";
    EXPECT_EQ(front_end.key_wanted(m, false), std::nullopt) << "the next key waits for a wait";
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_B);
}

TEST_F(HeadlessFrontEndTest, EachWaitLogsTheScreenAndTakesTheNextKey) {
    HeadlessFrontEnd front_end(KeySupply({KEY_A, KEY_ENTER, KEY_F1}));
    open_log(front_end);
    const uint16_t expected[] = {KEY_A, KEY_ENTER, KEY_F1};
    std::vector<std::string> headers;
    for (int wait = 0; wait < 3; ++wait) {
        SCOPED_TRACE("wait " + std::to_string(wait + 1));
        put_text(m, 0, 0, "Wait " + std::to_string(wait + 1));
        // Row 3 in the high byte and column 7, 8 or 9 in the low byte, so each header has a cursor
        // of its own to compare.
        show_cursor(uint16_t(3 << 8 | (7 + wait)), 0x0607);
        m.advance(1'500'000);
        // The expected time is read before the call, so the test also holds that a wait stamps its
        // screen before any simulated time passes.
        headers.push_back("--- screen " + std::to_string(wait + 1) + ": key wait, " +
                          seconds_of(m.now_ns()) + " s, cursor 3," +
                          std::to_string(7 + wait) + " ---");
        EXPECT_EQ(front_end.key_wanted(m, true), expected[wait]);
    }
    const std::string text = log();
    EXPECT_EQ(screen_headers(text), headers);
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_EQ(lines.size(), 3u * (1 + TEXT_ROWS));
    for (int wait = 0; wait < 3; ++wait)
        EXPECT_EQ(lines[size_t(wait) * (1 + TEXT_ROWS) + 1].substr(0, 6),
                  "Wait " + std::to_string(wait + 1));
}

TEST_F(HeadlessFrontEndTest, SnapshotReadsTheScreenWithoutTouchingTheMachine) {
    HeadlessFrontEnd front_end(KeySupply({}));
    open_log(front_end);
    put_text(m, 12, 30, "\xC9\xCD\xBB");
    show_cursor(12 << 8 | 33, 0x2000);
    // Both counters are read after the text and cursor are set up, so that whatever those steps
    // add to them is not blamed on the snapshot.
    const uint64_t now_ns = m.now_ns();
    const uint64_t activity = m.activity();
    front_end.write_screen(m, SCREEN_REASON_EXIT);
    EXPECT_EQ(m.now_ns(), now_ns);
    EXPECT_EQ(m.activity(), activity);
    const std::vector<std::string> lines = split_lines(log());
    ASSERT_EQ(lines.size(), 1u + TEXT_ROWS);
    EXPECT_EQ(lines[0], "--- screen 1: exit, " + seconds_of(now_ns) + " s, cursor off ---");
    EXPECT_EQ(lines[13], std::string(30, ' ') + "╔═╗" + std::string(47, ' '));
}

// The screen shows the CRT controller's cursor: a program that moves it there alone (the
// data area left at home) moves what the log says, relative to the start address.
TEST_F(HeadlessFrontEndTest, CursorIsTheOneTheCrtControllerHolds) {
    // The cursor shown is location minus start, split by 80: 1999 cells on gives row 24, column
    // 79, and 2000 is the first cell past the page. A location one cell before the start address,
    // FFFFh as a 16-bit difference, must count as off the page as well.
    struct Case {
        const char* name;
        uint16_t start, location, shape;
        const char* shown;
    };
    const Case cases[] = {
        {.name = "row and column", .start = 0, .location = 3 * 80 + 7, .shape = 0x0607, .shown = "cursor 3,7"},
        {.name = "from the start address",
         .start = 0x800,
         .location = 0x800 + 24 * 80 + 79,
         .shape = 0x0607,
         .shown = "cursor 24,79"},
        {.name = "start register bit 5", .start = 0, .location = 3 * 80 + 7, .shape = 0x2607, .shown = "cursor off"},
        {.name = "past the page", .start = 0, .location = 25 * 80, .shape = 0x0607, .shown = "cursor off"},
        {.name = "before the start address", .start = 0x800, .location = 0x7FF, .shape = 0x0607, .shown = "cursor off"},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        const testing_support::SimPc pc;
        // The log is appended to, so a snapshot left from the case before would still be there.
        // Its "cursor off" could then satisfy the search for a later case that shows something
        // else.
        std::remove(log_path.c_str());
        HeadlessFrontEnd front_end(KeySupply({}));
        open_log(front_end);
        program_crtc(c.start, c.location, c.shape);
        front_end.write_screen(pc.m, SCREEN_REASON_EXIT);
        EXPECT_THAT(log(), HasSubstr(std::string(c.shown) + " ---\n"));
        EXPECT_EQ(pc.cursor_pos(), 0x0000) << "the data area was not touched";
    });
}

TEST_F(HeadlessFrontEndTest, MonochromeModeShowsThePageAtB000) {
    sim::Config config;
    config.video_mode = 7;
    testing_support::SimPc mono(config);
    // put_text and the snapshot both follow the machine's video base, so the text alone would
    // match even if mode 7 had not been set. This check is what ties the test to the monochrome
    // page.
    ASSERT_EQ(mono.m.video_base(), sim::VIDEO_MONO_BASE);
    HeadlessFrontEnd front_end(KeySupply({}));
    open_log(front_end);
    put_text(mono.m, 0, 0, "Mono");
    front_end.write_screen(mono.m, SCREEN_REASON_EXIT);
    const std::vector<std::string> lines = split_lines(log());
    ASSERT_EQ(lines.size(), 1u + TEXT_ROWS);
    EXPECT_EQ(lines[1].substr(0, 4), "Mono");
}

TEST_F(HeadlessFrontEndTest, AppendsToAnExistingLog) {
    {
        // The file is closed before the front end opens it, so the earlier line is surely on disk
        // by then.
        std::FILE* earlier = std::fopen(log_path.c_str(), "w");
        ASSERT_TRUE(earlier);
        std::fputs("earlier run\n", earlier);
        std::fclose(earlier);
    }
    HeadlessFrontEnd front_end(KeySupply({}));
    open_log(front_end);
    front_end.write_screen(m, SCREEN_REASON_EXIT);
    const std::string text = log();
    // The old line is kept at the top, and the number starts again at 1: it counts the screens of
    // this front end, not those in the file.
    EXPECT_EQ(text.rfind("earlier run\n--- screen 1: exit, ", 0), 0u) << text.substr(0, 80);
}

TEST_F(HeadlessFrontEndTest, LogThatCannotBeOpenedIsRefused) {
    HeadlessFrontEnd front_end(KeySupply({}));
    std::string error;
    // The parent directories do not exist and are not created, so opening fails. The error text
    // must name the path, since it is all the caller gets to report.
    EXPECT_FALSE(front_end.open_screen_log(dir.path("no/such/dir/screens.txt"), error));
    EXPECT_THAT(error, HasSubstr("no/such/dir/screens.txt"));
    EXPECT_TRUE(front_end.open_screen_log("", error)) << "an empty path keeps no log";
}

// The program's start-up writes an "exit" screen from an atexit hook; the used-up screen
// must stay the last one in the log.
HeadlessFrontEnd* exiting_front_end;
sim::Machine* exiting_machine;
// atexit takes a function without arguments, so the front end and the machine reach the hook
// through these two pointers. exit() does not destroy local objects, so those of the test body are
// still alive when the hook runs.
void write_exit_screen() { exiting_front_end->write_screen(*exiting_machine, SCREEN_REASON_EXIT); }

// The second wait logs screen 2 before it finds the script empty, and the used-up screen follows
// as number 3. The hook then runs during exit and must add no fourth. EXPECT_EXIT runs its block
// in a child process, so the pointers and the hook exist only there, while the log file is shared
// and can be read here afterwards.
TEST_F(HeadlessFrontEndTest, UsedUpKeysEndTheRunWithTheScreenLogged) {
    HeadlessFrontEnd front_end(KeySupply({KEY_A}));
    open_log(front_end);
    put_text(m, 5, 0, "Update the card? (Y/N)");
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_A);
    EXPECT_EXIT(
        {
            exiting_front_end = &front_end;
            exiting_machine = &m;
            std::atexit(write_exit_screen);
            front_end.key_wanted(m, true);
        },
        testing::ExitedWithCode(sim::SIM_EXIT_KEYS_USED_UP),
        HasSubstr("tarnwick-sim: the program waits for a key and the key script "
                  "(TARNWICK_SIM_KEYS) is used up (exit 121); its screen is screen 3 in " +
                  log_path + "\n"));
    const std::string text = log();
    const std::vector<std::string> headers = screen_headers(text);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_THAT(headers[0], HasSubstr("screen 1: key wait,"));
    EXPECT_THAT(headers[1], HasSubstr("screen 2: key wait,"));
    EXPECT_THAT(headers[2], HasSubstr("screen 3: keys used up,"));
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_EQ(lines.size(), 3u * (1 + TEXT_ROWS));
    EXPECT_EQ(lines[2 * (1 + TEXT_ROWS) + 6].substr(0, 22), "Update the card? (Y/N)");
}

TEST_F(HeadlessFrontEndTest, UsedUpWithoutALogSaysNothingOfAScreen) {
    // No log was opened, so the message has to end right after the exit code and may not point to
    // a screen nobody can look up.
    HeadlessFrontEnd front_end(KeySupply({}));
    EXPECT_EXIT(front_end.key_wanted(m, true),
                testing::ExitedWithCode(sim::SIM_EXIT_KEYS_USED_UP),
                testing::AllOf(HasSubstr("is used up (exit 121)\n"), Not(HasSubstr("screen"))));
}

TEST_F(HeadlessFrontEndTest, StreamUsedUpOrNamingNoKeyEndsTheRun) {
    const struct {
        const char* text;
        int exit_code;
        const char* message;
    } cases[] = {
        {"y", sim::SIM_EXIT_KEYS_USED_UP,
         "the program waits for a key and standard input is used up"},
        {"y<Yes>", sim::SIM_EXIT_BAD_SETTING, "standard input: <Yes> at offset 1 names no key"},
    };
    const auto case_name = [&](const auto& c) { return testing::PrintToString(c.text); };
    testing_support::for_each_case(cases, case_name, [&](const auto& c) {
        // fmemopen needs a writable buffer that outlives the stream, so the literal is copied into
        // a string that lasts until after fclose.
        std::string text = c.text;
        std::FILE* input = fmemopen(text.data(), text.size(), "r");
        ASSERT_TRUE(input);
        HeadlessFrontEnd front_end(KeySupply(input, "standard input"));
        EXPECT_EQ(front_end.key_wanted(m, true), 0x1579);
        // 'y' has already been taken at offset 0, so this wait meets either the end of the stream
        // or <Yes> at offset 1. The two have different exit codes, which lets a caller tell a
        // short script from a faulty one.
        EXPECT_EXIT(front_end.key_wanted(m, true), testing::ExitedWithCode(c.exit_code),
                    HasSubstr(c.message));
        // The exit took place in the child process; this process still has the stream open and
        // closes it.
        std::fclose(input);
    });
}

// Reads one byte per call and notes how many screens the log held when the read came, so
// that the order of "log the screen" and "read the key" can be seen.
struct WatchedInput {
    std::string text;
    size_t next = 0;
    std::string log_path;
    std::vector<size_t> screens_at_read;

    // The signature is the one fopencookie asks for, with the struct passed as the cookie. The
    // screens are counted before a byte is handed over, and a read that meets the end is noted
    // too.
    static ssize_t read(void* cookie, char* buffer, size_t) {
        WatchedInput& self = *static_cast<WatchedInput*>(cookie);
        self.screens_at_read.push_back(screen_headers(testing_support::file_bytes(self.log_path)).size());
        if (self.next == self.text.size()) return 0;
        buffer[0] = self.text[self.next++];
        // One byte is returned however large the buffer is, so stdio cannot fetch the next key
        // ahead of time and each key needs a read of its own.
        return 1;
    }
};

TEST_F(HeadlessFrontEndTest, ScreenIsLoggedBeforeTheStreamIsRead) {
    WatchedInput watched{"ab", 0, log_path, {}};
    // Only reading is supplied. With no close function, fclose leaves the struct alone, and it
    // stays a plain local of the test.
    std::FILE* input = fopencookie(&watched, "r", {WatchedInput::read, nullptr, nullptr, nullptr});
    ASSERT_TRUE(input);
    HeadlessFrontEnd front_end(KeySupply(input, "standard input"));
    open_log(front_end);
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_A);
    EXPECT_EQ(front_end.key_wanted(m, true), KEY_B);
    // The first read found one screen in the log and the second found two. The exact list also
    // shows that two keys took just two reads, with nothing read ahead.
    EXPECT_EQ(watched.screens_at_read, std::vector<size_t>({1, 2}));
    std::fclose(input);
}

}  // namespace
}  // namespace host
