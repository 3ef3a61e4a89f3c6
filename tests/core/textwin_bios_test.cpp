// The library's lowest layer against the simulated PC: video mode and segment, cells in
// video memory, the cursor and scroll services, key codes and the type-ahead buffer, the
// printer port, vectors and DOS flags, block files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/dos/dos.h"
#include "tests/core/interrupt_log.h"
#include "tests/core/util_test_pc.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_services.h"
#include "textwin/bios_video.h"

namespace {

constexpr uint32_t COLOUR_TEXT = 0xB8000;
constexpr uint32_t MONO_TEXT = 0xB0000;

// A powered-on PC installed behind the seam; the library's mode and segment are queried
// afresh, since they outlive a machine.
struct Pc : testing_support::SimPc {
    explicit Pc(const sim::Config& cfg = {}) : SimPc(cfg) { vid_query_mode(); }

    // The cell at `row`, `col` of the text page at `base`, whichever page the mode shows.
    uint16_t cell_in(uint32_t base, int row, int col) const {
        return m.load<uint16_t>(base + uint32_t(row * 80 + col) * 2);
    }
    uint16_t bda16(uint32_t address) const { return m.load<uint16_t>(address); }
    void set_bda16(uint32_t address, uint16_t value) { m.store<uint16_t>(address, value); }
};

// ---- video mode and segment --------------------------------------------------------------

TEST(VideoMode, ModeChoosesTheSegmentThatCellStoresReach) {
    struct Case {
        uint8_t mode;
        uint16_t segment;
        int16_t colour;
        uint32_t base, other_base;
    };
    const auto case_name = [&](const Case& c) { return "mode " + std::to_string(c.mode); };
    const Case cases[] = {
        {.mode = 3, .segment = 0xB800, .colour = 1, .base = COLOUR_TEXT, .other_base = MONO_TEXT},
        {.mode = 7, .segment = 0xB000, .colour = 0, .base = MONO_TEXT, .other_base = COLOUR_TEXT},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        sim::Config cfg;
        cfg.video_mode = c.mode;
        Pc pc(cfg);
        EXPECT_EQ(vid_query_mode(), c.mode);
        EXPECT_EQ(screen_mode, c.mode);
        EXPECT_EQ(screen_segment, c.segment);
        EXPECT_EQ(vid_is_colour(), c.colour);
        const uint16_t other_before = pc.cell_in(c.other_base, 1, 2);
        vid_put_cell(1, 2, 'X', 0x1F);
        EXPECT_EQ(pc.cell_in(c.base, 1, 2), 0x1F58);
        EXPECT_EQ(pc.cell_in(c.other_base, 1, 2), other_before);
    });
}

// ---- cells in video memory -------------------------------------------------------------

TEST(VideoCells, PutCellStoresCharacterAndAttributeButNotCharacterZero) {
    Pc pc;
    pc.fill_pattern();
    vid_put_cell(24, 79, 'Z', 0x4E);
    EXPECT_EQ(pc.cell(24, 79), 0x4E5A);
    // A Big5 lead byte arrives sign-extended from a plain char.
    vid_put_cell(0, 0, static_cast<char>(0xA4), 0x07);
    EXPECT_EQ(pc.cell(0, 0), 0x07A4);
    vid_put_cell(5, 5, 0, 0x70);
    EXPECT_EQ(pc.cell(5, 5), Pc::pattern(5, 5));
}

// An attribute run is cut to its row and the page, never wrapped onto the next row (or,
// above row 0 and past the segment's end, into the ROM window that follows video memory).
TEST(VideoCells, AttributesAreCutToTheRowOnThePage) {
    struct Case {
        int16_t row, col;
        std::vector<std::pair<int, int>> stored;  // the cells of a run of 3 that change
    };
    const Case cases[] = {
        {3, 78, {{3, 78}, {3, 79}}},
        {3, -2, {{3, 0}}},
        {-1, 5, {}},
        {25, 0, {}},
        {3, 80, {}},
        {-32768, -32768, {}},
    };
    const auto case_name = [&](const Case& c) { return "at " + std::to_string(c.row) + "," + std::to_string(c.col); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        std::vector<uint16_t> want = pc.screen();
        for (const auto& [row, col] : c.stored) {
            uint16_t& cell = want[size_t(row * 80 + col)];
            cell = uint16_t(0x1E00 | (cell & 0xFF));
        }
        vid_set_attrs(c.row, c.col, 3, 0x1E);
        EXPECT_EQ(pc.screen(), want);
    });
}

// A string runs on through the page's cells in memory order, from a row's last column into
// the next row's first; only cells of the page are stored: none before row 0 column 0,
// none after row 24 column 79 (past them lie the segment's end and the ROM window).
TEST(VideoCells, StringsRunOnIntoTheNextRowInsideThePage) {
    struct Case {
        int16_t row, col;
        const char* text;
        std::vector<std::pair<int, int>> stored;  // where each stored character lands, in order
        size_t skipped;                           // characters before the first stored one
    };
    const Case cases[] = {
        {.row = 10,
         .col = 76,
         .text = "ABCDEFG",
         .stored = {{10, 76}, {10, 77}, {10, 78}, {10, 79}, {11, 0}, {11, 1}, {11, 2}},
         .skipped = 0},
        {.row = 3, .col = 78, .text = "abc", .stored = {{3, 78}, {3, 79}, {4, 0}}, .skipped = 0},
        {.row = 3, .col = 80, .text = "abc", .stored = {{4, 0}, {4, 1}, {4, 2}}, .skipped = 0},
        {.row = 3, .col = -2, .text = "abc", .stored = {{2, 78}, {2, 79}, {3, 0}}, .skipped = 0},
        {.row = 24, .col = 78, .text = "abc", .stored = {{24, 78}, {24, 79}}, .skipped = 0},
        {.row = 0, .col = -2, .text = "abc", .stored = {{0, 0}}, .skipped = 2},
        {.row = -1, .col = 78, .text = "abcd", .stored = {{0, 0}, {0, 1}}, .skipped = 2},
        {.row = -1, .col = 5, .text = "abc", .stored = {}, .skipped = 3},
        {.row = 25, .col = 0, .text = "abc", .stored = {}, .skipped = 3},
        {.row = 24, .col = 80, .text = "abc", .stored = {}, .skipped = 3},
        {.row = -32768, .col = -32768, .text = "abc", .stored = {}, .skipped = 3},
        {.row = 32767, .col = 32767, .text = "abc", .stored = {}, .skipped = 3},
    };
    const auto case_name = [&](const Case& c) {
        return "\"" + std::string(c.text) + "\" at " + std::to_string(c.row) + "," + std::to_string(c.col);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        std::vector<uint16_t> want = pc.screen();
        for (size_t i = 0; i < c.stored.size(); ++i)
            want[size_t(c.stored[i].first * 80 + c.stored[i].second)] =
                uint16_t(0x1E00 | uint8_t(c.text[c.skipped + i]));
        vid_put_string(c.row, c.col, c.text, 0x1E);
        EXPECT_EQ(pc.screen(), want);
    });
}

TEST(VideoCells, NullOrEmptyStringStoresNothing) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    vid_put_string(3, 4, nullptr, 0x70);
    vid_put_string(3, 4, "", 0x70);
    EXPECT_EQ(pc.screen(), before);
}

TEST(VideoCells, FillBlanksCoversExactlyTheRectangle) {
    struct Case {
        int16_t row, col, rows, cols;
    };
    const auto case_name = [&](const Case& c) {
        return "rectangle " + std::to_string(c.row) + "," + std::to_string(c.col) + " " + std::to_string(c.rows) +
               "x" + std::to_string(c.cols);
    };
    testing_support::for_each_case({Case{2, 3, 2, 4}, Case{0, 0, 25, 80}, Case{10, 79, 1, 1}, Case{4, 4, 3, 0},
                                    Case{-2, 78, 4, 5}, Case{23, -3, 5, 5}, Case{-30, -30, 300, 300}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        vid_fill_blanks(c.row, c.col, c.rows, c.cols, 0x1E);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                const bool inside = row >= c.row && row < c.row + c.rows && col >= c.col && col < c.col + c.cols;
                ASSERT_EQ(pc.cell(row, col), inside ? 0x1E20 : Pc::pattern(row, col)) << row << "," << col;
            }
    });
}

TEST(VideoCells, SetAttrsLeavesCharacters) {
    Pc pc;
    pc.fill_pattern();
    vid_set_attrs(6, 10, 3, 0x70);
    EXPECT_EQ(pc.cell(6, 9), Pc::pattern(6, 9));
    for (int col = 10; col < 13; ++col) EXPECT_EQ(pc.cell(6, col), 0x7000 | (Pc::pattern(6, col) & 0xFF));
    EXPECT_EQ(pc.cell(6, 13), Pc::pattern(6, 13));
}

TEST(VideoCells, CharacterAndWholeCellAccess) {
    Pc pc;
    pc.fill_pattern();
    vid_put_char('Q', 8, 9);  // character first
    EXPECT_EQ(pc.cell(8, 9), (Pc::pattern(8, 9) & 0xFF00) | 'Q');
    EXPECT_EQ(vid_get_char(8, 9), 'Q');

    vid_put_word(9, 8, 0x4F41);
    EXPECT_EQ(pc.cell(9, 8), 0x4F41);
    EXPECT_EQ(vid_get_cell(9, 8), 0x4F41);
    EXPECT_EQ(vid_get_cell(12, 34), Pc::pattern(12, 34));

    // Off the page nothing is stored and a blank is read.
    const std::vector<uint16_t> before = pc.screen();
    for (const auto& [row, col] : {std::pair<int16_t, int16_t>{-1, 0}, {25, 0}, {0, -1}, {0, 80}, {300, 300}}) {
        vid_put_word(row, col, 0x4F41);
        vid_put_char('Q', row, col);
        vid_put_cell(row, col, 'Z', 0x4E);
        EXPECT_EQ(vid_get_cell(row, col), VID_OFF_PAGE_CELL);
        EXPECT_EQ(vid_get_char(row, col), VID_OFF_PAGE_CELL & 0xFF);
        EXPECT_TRUE(pc::is_null(vid_cell_address(row, col)));
    }
    EXPECT_EQ(pc.screen(), before);
}

// ---- cursor and scroll services ----------------------------------------------------------

TEST(VideoCursor, PositionReachesTheBiosAndComesBack) {
    Pc pc;
    struct Case {
        int16_t row, col;
        uint16_t word;
    };
    const auto case_name = [&](const Case& c) { return std::to_string(c.row) + "," + std::to_string(c.col); };
    testing_support::for_each_case({Case{12, 34, 0x0C22}, Case{24, 79, 0x184F}, Case{255, 255, 0xFFFF}},
                                   case_name, [&](const Case& c) {
        vid_set_cursor_pos(c.row, c.col);
        EXPECT_EQ(pc.bda16(BDA_ADDR(cursor_pos)), c.word);
        EXPECT_EQ(vid_get_cursor_pos(), c.word);
    });
}

// A move to where the data area has the cursor makes no call; after anything else moved it
// (the BIOS's teletype output, direct mode, a restarted BIOS that set its mode and put the
// cursor home), the same move is made again, and the controller shows it there.
TEST(VideoCursor, AMoveToWhereTheCursorIsMakesNoCallAndOneMovedAwayIsMadeAgain) {
    struct Case {
        std::string name;
        void (*away)(Pc& pc);  // null: nothing moves it
        size_t calls;          // INT 10h of the second move to (3, 4)
    };
    const std::vector<Case> cases = {
        {"nothing moved it", nullptr, 0},
        {"teletype output", [](Pc&) { vid_tty_char('x', 0); }, 1},
        {"direct mode", [](Pc&) { vid_set_direct(true); vid_set_cursor_pos(9, 9); vid_set_direct(false); }, 1},
        {"a restarted BIOS", [](Pc& pc) {
             pc.set_bda16(BDA_ADDR(cursor_pos), 0);
             pc.m.port_out(0x3D4, 0x0E), pc.m.port_out(0x3D5, 0);
             pc.m.port_out(0x3D4, 0x0F), pc.m.port_out(0x3D5, 0);
         }, 1},
    };
    testing_support::for_each_case(cases, [](const Case& c) {
        Pc pc;
        vid_set_cursor_pos(3, 4);
        if (c.away != nullptr) c.away(pc);
        const interrupt_log::Recording calls;
        vid_set_cursor_pos(3, 4);
        EXPECT_EQ(calls.video_bios_calls(0, UINT64_MAX).size(), c.calls);
        EXPECT_EQ(pc.bda16(BDA_ADDR(cursor_pos)), 0x0304);
        EXPECT_EQ(pc.m.vga().cursor_cell(), 3 * 80 + 4) << "the cursor the controller shows";
    });
}

TEST(VideoCursor, ShapeSetsTheOffBitWhenHidden) {
    Pc pc;
    struct Case {
        int16_t start, end, visible;
        uint16_t cx;
    };
    const auto case_name = [&](const Case& c) {
        return std::to_string(c.start) + "," + std::to_string(c.end) + " visible " + std::to_string(c.visible);
    };
    testing_support::for_each_case({Case{6, 7, 0, 0x2607}, Case{6, 7, 1, 0x0607}, Case{0x26, 7, 1, 0x2607},
                                    Case{0x0B, 0x0C, 1, 0x0B0C}, Case{0, 13, 0, 0x200D}},
                                   case_name, [&](const Case& c) {
        vid_set_cursor_shape(c.start, c.end, c.visible);
        EXPECT_EQ(pc.bda16(BDA_ADDR(cursor_type)), c.cx);
        EXPECT_EQ(vid_get_cursor_shape(), c.cx);
    });
}

TEST(VideoCursor, AttributeAtCursorReadsTheCellUnderIt) {
    Pc pc;
    pc.fill_pattern();
    pc.set_cell(5, 6, 0x4E41);
    vid_set_cursor_pos(5, 6);
    EXPECT_EQ(vid_attr_at_cursor(), 0x004E);
    // A parked cursor is over no cell of the page: the BIOS would read past video memory.
    vid_set_cursor_pos(255, 255);
    EXPECT_EQ(vid_attr_at_cursor(), VID_OFF_PAGE_CELL >> 8);
}

TEST(VideoScroll, RectangleMovesAndVacatedLinesTakeTheFill) {
    struct Case {
        int16_t direction, lines;
        int shift;  // screen rows each rectangle row takes its cells from; 0 = blanked
    };
    // Rectangle rows 2-5, columns 10-20 (inclusive): four rows high.
    const auto case_name = [&](const Case& c) {
        return "direction " + std::to_string(c.direction) + " lines " + std::to_string(c.lines);
    };
    testing_support::for_each_case({Case{VID_SCROLL_UP, 1, 1}, Case{VID_SCROLL_UP, 3, 3}, Case{VID_SCROLL_DOWN, 2, -2},
                                    Case{VID_SCROLL_UP, 0, 0}, Case{VID_SCROLL_UP, 4, 0}, Case{VID_SCROLL_DOWN, 9, 0}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        vid_scroll(c.direction, c.lines, 0x1F, 2, 10, 5, 20);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                const bool inside = row >= 2 && row <= 5 && col >= 10 && col <= 20;
                const int from = row + c.shift;
                uint16_t expected = Pc::pattern(row, col);
                if (inside) expected = c.shift != 0 && from >= 2 && from <= 5 ? Pc::pattern(from, col) : 0x1F20;
                ASSERT_EQ(pc.cell(row, col), expected) << row << "," << col;
            }
    });
}

// The BIOS takes the corners as bytes: a rectangle reaching off the page is cut to it first,
// so that row -2 does not reach the BIOS as row 254 (which it would take for no rectangle).
TEST(VideoScroll, RectangleIsCutToThePage) {
    struct Case {
        int16_t top, left, bottom, right;
        int cut_top, cut_left, cut_bottom, cut_right;  // inclusive; cut_top > cut_bottom: nothing
    };
    const auto case_name = [&](const Case& c) {
        return std::to_string(c.top) + "," + std::to_string(c.left) + " to " + std::to_string(c.bottom) + "," +
               std::to_string(c.right);
    };
    const Case cases[] = {
        {.top = -2, .left = 70, .bottom = 3, .right = 90, .cut_top = 0, .cut_left = 70, .cut_bottom = 3, .cut_right = 79},
        {.top = 22, .left = -5, .bottom = 30, .right = 4, .cut_top = 22, .cut_left = 0, .cut_bottom = 24, .cut_right = 4},
        {.top = -10, .left = 5, .bottom = -1, .right = 9, .cut_top = 1, .cut_left = 0, .cut_bottom = 0, .cut_right = 0},
        {.top = 5, .left = 9, .bottom = 4, .right = 20, .cut_top = 1, .cut_left = 0, .cut_bottom = 0, .cut_right = 0},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        vid_scroll(VID_SCROLL_UP, 1, 0x1F, c.top, c.left, c.bottom, c.right);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                const bool inside = row >= c.cut_top && row <= c.cut_bottom && col >= c.cut_left && col <= c.cut_right;
                uint16_t expected = Pc::pattern(row, col);
                if (inside) expected = row < c.cut_bottom ? Pc::pattern(row + 1, col) : 0x1F20;
                ASSERT_EQ(pc.cell(row, col), expected) << row << "," << col;
            }
    });
}

// Teletype output at a cursor off the page would have the BIOS store past video memory.
TEST(VideoTeletype, NothingIsWrittenWithTheCursorOffThePage) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    vid_tty_string(255, 255, "abc", 7);
    vid_tty_char('d', 7);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_EQ(vid_get_cursor_pos(), 0xFFFF);
    // Row 261 reaches the BIOS as the byte 5: the text must not land on row 5.
    vid_tty_string(261, 10, "abc", 7);
    EXPECT_EQ(pc.screen(), before);
}

TEST(VideoScroll, BlankScreenUsesTheModesFillAttribute) {
    struct Case {
        uint8_t mode;
        uint32_t base;
        uint16_t blank;
    };
    const auto case_name = [&](const Case& c) { return "mode " + std::to_string(c.mode); };
    testing_support::for_each_case({Case{3, COLOUR_TEXT, 0x0720}, Case{7, MONO_TEXT, 0x0020}},
                                   case_name, [&](const Case& c) {
        sim::Config cfg;
        cfg.video_mode = c.mode;
        Pc pc(cfg);
        for (int i = 0; i < 2000; ++i) pc.m.store<uint16_t>(c.base + i * 2, 0x1E41);
        vid_blank_screen();
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(pc.m.load<uint16_t>(c.base + i * 2), c.blank) << "cell " << i;
    });
}

TEST(VideoTeletype, StringGoesFromThePositionOnwardAndMovesTheCursor) {
    Pc pc;
    pc.fill_pattern();
    vid_tty_string(3, 5, "Hi", 0x1F);
    // Teletype output in a text mode keeps the cells' attributes.
    EXPECT_EQ(pc.cell(3, 5), (Pc::pattern(3, 5) & 0xFF00) | 'H');
    EXPECT_EQ(pc.cell(3, 6), (Pc::pattern(3, 6) & 0xFF00) | 'i');
    EXPECT_EQ(vid_get_cursor_pos(), 0x0307);

    vid_tty_string(10, 20, nullptr, 0x1F);
    EXPECT_EQ(vid_get_cursor_pos(), 0x0A14);
    EXPECT_EQ(pc.cell(10, 20), Pc::pattern(10, 20));
}

TEST(VideoPixel, ColumnAndRowReachTheBios) {
    Pc pc;
    pc.m.set_video_mode(0x13);
    vid_put_pixel(10, 20, 5);
    EXPECT_EQ(pc.m.load<uint8_t>(0xA0000 + 20 * 320 + 10), 5);
    EXPECT_EQ(pc.m.load<uint8_t>(0xA0000 + 10 * 320 + 20), 0);
}

// ---- keys ----------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    uint16_t word;  // as the BIOS stores it
    uint16_t code;  // as the library gives it
};
const KeyCase KEY_CASES[] = {
    {"Up", 0x4800, 0x4800},  {"F1", 0x3B00, 0x3B00},    {"a", 0x1E61, 0x0061},
    {"Enter", 0x1C0D, 0x000D}, {"Esc", 0x011B, 0x001B}, {"Tab", 0x0F09, 0x0009},
};

TEST(Keys, EveryReaderTranslatesTheKeyWordAlike) {
    Pc pc;
    testing_support::for_each_case(KEY_CASES, [&](const KeyCase& c) {
        ASSERT_TRUE(pc.m.type_key(c.word));
        EXPECT_EQ(get_key(), c.code);
        ASSERT_TRUE(pc.m.type_key(c.word));
        EXPECT_EQ(poll_key(), c.code);
        ASSERT_TRUE(pc.m.type_key(c.word));
        EXPECT_EQ(read_key(), c.code);
        ASSERT_TRUE(pc.m.type_key(c.word));
        EXPECT_EQ(peek_key(), c.code);
        EXPECT_EQ(get_key(), c.code);
        EXPECT_TRUE(pc.m.key_buffer_empty());
    });
}

TEST(Keys, PollTakesAWaitingKeyAndNothingElse) {
    Pc pc;
    const uint16_t head = pc.bda16(BDA_ADDR(kbd_head));
    EXPECT_EQ(poll_key(), 0);
    EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_head)), head);
    EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_tail)), head);

    pc.m.type_key(0x1E61);
    pc.m.type_key(0x4800);
    EXPECT_EQ(poll_key(), 0x0061);
    EXPECT_EQ(poll_key(), 0x4800);
    EXPECT_EQ(poll_key(), 0);
    EXPECT_TRUE(pc.m.key_buffer_empty());
}

TEST(Keys, WaitAndPeekLeaveTheKeyInTheBuffer) {
    Pc pc;
    pc.m.type_key(0x1E61);
    pc.m.type_key(0x4800);
    const uint16_t head = pc.bda16(BDA_ADDR(kbd_head));
    wait_key();
    EXPECT_EQ(peek_key(), 0x0061);
    EXPECT_EQ(peek_key(), 0x0061);
    EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_head)), head);
    EXPECT_EQ(get_key(), 0x0061);
    EXPECT_EQ(get_key(), 0x4800);
}

TEST(Keys, ShiftStateIsTheFlagsByte) {
    Pc pc;
    pc.m.store<uint8_t>(BDA_ADDR(kbd_flags0), 0x0A);  // left shift and alt
    pc.m.store<uint8_t>(BDA_ADDR(kbd_flags1), 0xFF);
    EXPECT_EQ(shift_state(), 0x000A);
}

TEST(Keys, StuffKeyWrapsAtTheBufferEndAndDropsWhenFull) {
    struct Case {
        const char* name;
        uint16_t start, end, head;  // offsets in segment 0040; tail starts at head
        std::vector<uint16_t> stored;
        uint16_t tail_after;
    };
    const std::vector<uint16_t> keys = {0x1E61, 0x3062, 0x2E63, 0x2064};
    const Case cases[] = {
        {.name = "default buffer, last slot",
         .start = 0x1E,
         .end = 0x3E,
         .head = 0x3C,
         .stored = {0x1E61, 0x3062, 0x2E63, 0x2064},
         .tail_after = 0x24},
        {.name = "three slots, two free",
         .start = 0x1E,
         .end = 0x24,
         .head = 0x22,
         .stored = {0x1E61, 0x3062},
         .tail_after = 0x20},
        {.name = "moved buffer",
         .start = 0xA0,
         .end = 0xA6,
         .head = 0xA0,
         .stored = {0x1E61, 0x3062},
         .tail_after = 0xA4},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        pc.set_bda16(BDA_ADDR(kbd_buffer_start), c.start);
        pc.set_bda16(BDA_ADDR(kbd_buffer_end), c.end);
        pc.set_bda16(BDA_ADDR(kbd_head), c.head);
        pc.set_bda16(BDA_ADDR(kbd_tail), c.head);
        for (uint16_t key : keys) stuff_key(key);
        EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_tail)), c.tail_after);
        EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_head)), c.head);
        for (uint16_t key : c.stored) EXPECT_EQ(read_key(), key & 0xFF);
        EXPECT_EQ(poll_key(), 0);
    });
}

TEST(Keys, StuffKeyLeavesTheInterruptFlagAsItWas) {
    Pc pc;
    const auto case_name = [&](bool enabled) { return testing::PrintToString(enabled ? "enabled" : "disabled"); };
    testing_support::for_each_case({true, false}, case_name, [&](bool enabled) {
        pc.m.set_interrupt_flag(enabled);
        stuff_key(0x1E61);
        EXPECT_EQ(pc.m.interrupt_flag(), enabled);
    });
}

TEST(Keys, CopyTailKeyOverwritesTheHeadSlot) {
    Pc pc;
    pc.set_bda16(BDA_ADDR(kbd_head), 0x20);
    pc.set_bda16(BDA_ADDR(kbd_tail), 0x24);
    pc.set_bda16(sim::BDA_BASE + 0x20, 0x1E61);
    pc.set_bda16(sim::BDA_BASE + 0x22, 0x3062);
    pc.set_bda16(sim::BDA_BASE + 0x24, 0x2E63);
    copy_tail_key();
    EXPECT_EQ(pc.bda16(sim::BDA_BASE + 0x20), 0x2E63);
    EXPECT_EQ(pc.bda16(sim::BDA_BASE + 0x22), 0x3062);
    EXPECT_EQ(pc.bda16(sim::BDA_BASE + 0x24), 0x2E63);
    EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_head)), 0x20);
    EXPECT_EQ(pc.bda16(BDA_ADDR(kbd_tail)), 0x24);
}

// ---- printer port 0 ------------------------------------------------------------------------

// Each test on a PC with a printer on LPT1, printing into a file of the test's own.

TEST(Printer, StatusKeepsOnlyPaperOutIoErrorAndTimeOut) {
    struct Case {
        const char* name;
        std::vector<sim::PrinterCondition> conditions;
        uint16_t status;
    };
    using C = sim::PrinterCondition;
    const Case cases[] = {
        {"ready", {}, 0},
        {"out of paper", {C::PaperOut}, LPT_OUT_OF_PAPER},
        {"error", {C::Error}, LPT_IO_ERROR},
        {"off line", {C::Offline}, 0},
        {"busy", {C::Busy}, 0},
        {"out of paper and error", {C::PaperOut, C::Error}, LPT_OUT_OF_PAPER | LPT_IO_ERROR},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        util_test::Pc p;
        for (C condition : c.conditions) p.m.printer().set_condition(condition, true);
        EXPECT_EQ(lpt_status(), c.status);
    });
}

TEST(Printer, PutPrintsThroughTheBiosAndReportsStatusAndCharacter) {
    util_test::Pc p;
    const uint16_t result = lpt_put('A');
    EXPECT_EQ(result & 0x00FF, 'A');
    EXPECT_EQ(result & (LPT_OUT_OF_PAPER | LPT_IO_ERROR | LPT_TIME_OUT), 0);
    EXPECT_EQ(lpt_put(static_cast<char>(0xC9)) & 0x00FF, 0xC9);
    EXPECT_EQ(p.printed(), "A\xC9");
}

TEST(Printer, PutToABusyPrinterTimesOut) {
    util_test::Pc p;
    p.m.printer().set_condition(sim::PrinterCondition::Busy, true);
    const uint16_t result = lpt_put('A');
    EXPECT_EQ(result & 0x00FF, 'A');
    EXPECT_NE(result & LPT_TIME_OUT, 0);
    EXPECT_EQ(p.printed(), "");
}

TEST(Printer, InitGivesTheStatusByteHigh) {
    util_test::Pc p;
    const uint16_t ready = lpt_init();
    EXPECT_EQ(ready & 0x00FF, 0);
    EXPECT_EQ(ready & 0x2900, 0);
    p.m.printer().set_condition(sim::PrinterCondition::PaperOut, true);
    EXPECT_EQ(lpt_init() & 0x2900, LPT_OUT_OF_PAPER);
}

TEST(Printer, DirectPutStrobesTheByteOutOfTheAdapter) {
    util_test::Pc p;
    lpt_put_direct('X');
    lpt_put_direct('y');
    EXPECT_EQ(p.printed(), "Xy");
}

// ---- small services ------------------------------------------------------------------------

TEST(Services, StringIsBlank) {
    struct Case {
        const char* text;
        int16_t blank;
    };
    const auto case_name = [&](const Case& c) {
        return c.text ? std::string("\"") + c.text + "\"" : std::string("null");
    };
    testing_support::for_each_case({Case{nullptr, 1}, Case{"", 1}, Case{"   ", 1}, Case{" a ", 0}, Case{"\t", 0},
                                    Case{"x", 0}}, case_name, [&](const Case& c) {
        EXPECT_EQ(string_is_blank(c.text), c.blank);
    });
}

TEST(Services, MakeFarTakesOffsetFirst) {
    const pc::FarPtr p = make_far(0x1234, 0xB800);
    EXPECT_EQ(p.seg, 0xB800);
    EXPECT_EQ(p.off, 0x1234);
}

TEST(Services, VectorsAreTheInterruptTable) {
    Pc pc;
    set_vector(0x60, pc::far_ptr(0x1234, 0x5678));
    EXPECT_EQ(pc.m.load<uint16_t>(0x60 * 4), 0x5678);
    EXPECT_EQ(pc.m.load<uint16_t>(0x60 * 4 + 2), 0x1234);
    const pc::FarPtr back = get_vector(0x60);
    EXPECT_EQ(back.seg, 0x1234);
    EXPECT_EQ(back.off, 0x5678);
    const pc::FarPtr video = get_vector(0x10);
    EXPECT_EQ(video.off, pc.m.load<uint16_t>(0x10 * 4));
    EXPECT_EQ(video.seg, pc.m.load<uint16_t>(0x10 * 4 + 2));
}

TEST(Services, CriticalFlagIsTheByteBeforeInDos) {
    Pc pc;
    pc::Regs regs;
    regs.ax = 0x3400;
    pc::intcall(0x21, regs, regs);
    const pc::FarPtr flag = critical_flag_address();
    EXPECT_EQ(flag.seg, regs.es);
    EXPECT_EQ(flag.off, uint16_t(regs.bx - 1));
}

// The process prefix's handle count (offset 0x32), as DOS keeps it.
constexpr uint16_t PSP_HANDLE_COUNT = 0x32;

TEST(Services, HandleCountGrowsTheTableOrGivesTheDosError) {
    struct Case {
        std::optional<uint32_t> far_heap_bytes;
        int16_t result;
        uint16_t count_after;
    };
    const auto case_name = [&](const Case& c) {
        return c.far_heap_bytes ? "far heap " + std::to_string(*c.far_heap_bytes) : "all memory";
    };
    testing_support::for_each_case({Case{std::nullopt, 0, 40}, Case{0u, sim::DOS_ERROR_INSUFFICIENT_MEMORY, 20}},
                                   case_name, [&](const Case& c) {
        sim::Config cfg;
        cfg.far_heap_bytes = c.far_heap_bytes;
        Pc pc(cfg);
        EXPECT_EQ(set_handle_count(40), c.result);
        EXPECT_EQ(pc.m.load<uint16_t>((uint32_t(pc.m.dos().psp_segment()) << 4) + PSP_HANDLE_COUNT), c.count_after);
    });
}

// ---- block files ----------------------------------------------------------------------------

// Each test in a directory of its own; the names handed to DOS are host paths within it.

TEST(FileBlocks, WrittenBlockReadsBackIntoAnother) {
    testing_support::TempDir files;
    Pc pc;
    const pc::FarPtr out = pc::far_alloc(300), in = pc::far_alloc(300);
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += char(i * 7);
    std::memcpy(pc.m.memory() + sim::Machine::physical(out), bytes.data(), bytes.size());

    EXPECT_EQ(file_write_block(files.path("block.bin").c_str(), out, 300), 0);
    EXPECT_EQ(files.read("block.bin"), bytes);
    EXPECT_EQ(file_read_block(files.path("block.bin").c_str(), in, 300), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.m.memory() + sim::Machine::physical(in)), 300), bytes);

    // A second write replaces the file.
    EXPECT_EQ(file_write_block(files.path("block.bin").c_str(), out, 10), 0);
    EXPECT_EQ(files.read("block.bin"), bytes.substr(0, 10));
}

TEST(FileBlocks, FailuresGiveTheirCodes) {
    testing_support::TempDir files;
    struct Case {
        const char* what;
        std::string name;
        bool write;
        uint16_t length;
        std::optional<uint16_t> forced_error;  // the next file operation fails with it
        int16_t result;
        bool disk_full = false;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.what); };
    testing_support::for_each_case({
                       Case{.what = "create in a missing directory",
                            .name = files.path("none/x.bin"),
                            .write = true,
                            .length = 16,
                            .forced_error = {},
                            .result = sim::DOS_ERROR_PATH_NOT_FOUND},
                       Case{.what = "create refused",
                            .name = files.path("x.bin"),
                            .write = true,
                            .length = 16,
                            .forced_error = sim::DOS_ERROR_ACCESS_DENIED,
                            .result = sim::DOS_ERROR_ACCESS_DENIED},
                       Case{.what = "nothing to write",
                            .name = files.path("empty.bin"),
                            .write = true,
                            .length = 0,
                            .forced_error = {},
                            .result = 10},
                       Case{.what = "disk full",
                            .name = files.path("full.bin"),
                            .write = true,
                            .length = 16,
                            .forced_error = {},
                            .result = 10,
                            .disk_full = true},
                       Case{.what = "a device is no file",
                            .name = "/dev/full",
                            .write = true,
                            .length = 16,
                            .forced_error = {},
                            .result = sim::DOS_ERROR_FILE_NOT_FOUND},
                       Case{.what = "open of a missing file",
                            .name = files.path("missing.bin"),
                            .write = false,
                            .length = 16,
                            .forced_error = {},
                            .result = sim::DOS_ERROR_FILE_NOT_FOUND},
                       Case{.what = "open in a missing directory",
                            .name = files.path("none/x.bin"),
                            .write = false,
                            .length = 16,
                            .forced_error = {},
                            .result = sim::DOS_ERROR_PATH_NOT_FOUND},
                       Case{.what = "open refused",
                            .name = files.path("x.bin"),
                            .write = false,
                            .length = 16,
                            .forced_error = sim::DOS_ERROR_ACCESS_DENIED,
                            .result = sim::DOS_ERROR_ACCESS_DENIED},
                   }, case_name, [&](const Case& c) {
        Pc pc;
        if (c.forced_error) pc.m.dos().fail_next_file_operation(*c.forced_error);
        std::optional<testing_support::FileSizeLimit> full;
        if (c.disk_full) full.emplace(0);
        const pc::FarPtr block = pc::far_ptr(0xB800, 0);
        EXPECT_EQ(c.write ? file_write_block(c.name.c_str(), block, c.length)
                          : file_read_block(c.name.c_str(), block, c.length),
                  c.result);
    });
    EXPECT_TRUE(std::filesystem::exists(files.path("empty.bin")));
}

TEST(FileBlocks, NameGoesThroughAFarBlockThatIsFreedAgain) {
    testing_support::TempDir files;
    const std::string name = files.path("screen.bin");
    // Room for the name's block and nothing more: a name block left allocated would make
    // the next call fail.
    sim::Config cfg;
    cfg.far_heap_bytes = uint32_t((name.size() + 1 + 15) / 16 * 16);
    Pc pc(cfg);
    pc.fill_pattern();
    const pc::FarPtr screen = pc::far_ptr(0xB800, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(file_write_block(name.c_str(), screen, 4000), 0);
        ASSERT_EQ(file_read_block(name.c_str(), screen, 4000), 0);
    }
    EXPECT_EQ(files.read("screen.bin"),
              std::string(reinterpret_cast<const char*>(pc.m.memory() + COLOUR_TEXT), 4000));

    sim::Config none;
    none.far_heap_bytes = 0;
    Pc no_heap(none);
    EXPECT_EQ(file_write_block(files.path("other.bin").c_str(), screen, 4000), sim::DOS_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_FALSE(std::filesystem::exists(files.path("other.bin")));
}

}  // namespace
