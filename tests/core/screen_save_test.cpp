// Screen region save and restore against the simulated PC: the block's layout, a round
// trip, moving an area, a block taken early and filled later, and the end of the program
// when no block can be had.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/sim/board/machine.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "textwin/bios_video.h"
#include "textwin/screen_save.h"

namespace {

constexpr uint32_t COLOUR_TEXT = 0xB8000;

struct Pc : testing_support::SimPc {
    explicit Pc(const sim::Config& cfg = {}) : SimPc(cfg) { vid_query_mode(); }

    void fill(uint16_t value) {
        for (int i = 0; i < 2000; ++i) m.store<uint16_t>(COLOUR_TEXT + i * 2, value);
    }
    std::vector<uint8_t> block_bytes(pc::FarPtr block, size_t bytes) const {
        const uint8_t* start = m.memory() + sim::Machine::physical(block);
        return std::vector<uint8_t>(start, start + bytes);
    }
};

TEST(ScreenSave, BlockIsTheRectangleRowAfterRow) {
    struct Case {
        int16_t row, col, rows, cols;
    };
    const auto case_name = [&](const Case& c) {
        return "rectangle " + std::to_string(c.row) + "," + std::to_string(c.col) + " " + std::to_string(c.rows) +
               "x" + std::to_string(c.cols);
    };
    testing_support::for_each_case({Case{2, 10, 5, 62}, Case{0, 0, 25, 80}, Case{24, 79, 1, 1}, Case{7, 0, 3, 80}},
                                   case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        const pc::FarPtr block = screen_save(c.row, c.col, c.rows, c.cols);
        ASSERT_FALSE(pc::is_null(block));
        const std::vector<uint8_t> bytes = pc.block_bytes(block, size_t(c.rows) * c.cols * 2);
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) {
                const size_t at = (size_t(r) * c.cols + col) * 2;
                ASSERT_EQ(bytes[at] | (bytes[at + 1] << 8), Pc::pattern(c.row + r, c.col + col)) << r << "," << col;
            }
        screen_restore(block, c.row, c.col, c.rows, c.cols);
    });
}

TEST(ScreenSave, WindowWithMarginIs620BytesStartingWithItsTopRow) {
    Pc pc;
    pc.fill_pattern();
    const pc::FarPtr block = screen_save(2, 10, 5, 62);
    const std::vector<uint8_t> bytes = pc.block_bytes(block, 124);
    const uint8_t* row2 = pc.m.memory() + pc.cell_address(2, 10);
    EXPECT_EQ(bytes, std::vector<uint8_t>(row2, row2 + 124));
    screen_restore(block, 2, 10, 5, 62);
}

TEST(ScreenSave, RestoreGivesBackTheScreenByteForByte) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    const pc::FarPtr block = screen_save(0, 0, 25, 80);
    pc.fill(0x4E58);
    vid_blank_screen();
    screen_restore(block, 0, 0, 25, 80);
    EXPECT_EQ(pc.screen(), before);
}

TEST(ScreenSave, RestoreOfPartLeavesTheRestAlone) {
    Pc pc;
    pc.fill_pattern();
    const pc::FarPtr block = screen_save(3, 5, 4, 20);
    pc.fill(0x1F2E);
    screen_restore(block, 3, 5, 4, 20);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const bool inside = row >= 3 && row < 7 && col >= 5 && col < 25;
            ASSERT_EQ(pc.cell(row, col), inside ? Pc::pattern(row, col) : 0x1F2E)
                << row << "," << col;
        }
}

TEST(ScreenSave, RestoringElsewhereMovesTheArea) {
    Pc pc;
    pc.fill_pattern();
    const pc::FarPtr block = screen_save(1, 2, 3, 10);
    screen_restore(block, 15, 60, 3, 10);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) {
            ASSERT_EQ(pc.cell(15 + r, 60 + c), Pc::pattern(1 + r, 2 + c)) << r << "," << c;
            ASSERT_EQ(pc.cell(1 + r, 2 + c), Pc::pattern(1 + r, 2 + c)) << r << "," << c;
        }
    EXPECT_EQ(pc.cell(15, 59), Pc::pattern(15, 59));
    EXPECT_EQ(pc.cell(15, 70), Pc::pattern(15, 70));
    EXPECT_EQ(pc.cell(18, 60), Pc::pattern(18, 60));
}

// A rectangle reaching off the page keeps only its cells on the page, in the order of the
// rectangle cut to it; cells off the page are neither read nor written back (above row 0 and
// past the segment's end lies the ROM window). A rectangle with none on the page gives a null
// block that restore takes.
TEST(ScreenSave, OnlyTheRectanglesCellsOnThePageAreKept) {
    struct Case {
        int16_t row, col, rows, cols;
        int top, left, bottom, right;  // the cut rectangle, bounds exclusive; empty: top == bottom
    };
    const Case cases[] = {
        {.row = -2, .col = 70, .rows = 5, .cols = 20, .top = 0, .left = 70, .bottom = 3, .right = 80},
        {.row = 23, .col = -5, .rows = 6, .cols = 10, .top = 23, .left = 0, .bottom = 25, .right = 5},
        {.row = -100, .col = -100, .rows = 300, .cols = 300, .top = 0, .left = 0, .bottom = 25, .right = 80},
        {.row = -5, .col = 10, .rows = 3, .cols = 10, .top = 0, .left = 0, .bottom = 0, .right = 0},
        {.row = 25, .col = 10, .rows = 3, .cols = 10, .top = 0, .left = 0, .bottom = 0, .right = 0},
        {.row = 5, .col = 80, .rows = 3, .cols = 10, .top = 0, .left = 0, .bottom = 0, .right = 0},
        {.row = 5, .col = 10, .rows = 0, .cols = 10, .top = 0, .left = 0, .bottom = 0, .right = 0},
        {.row = 5, .col = 10, .rows = 3, .cols = -4, .top = 0, .left = 0, .bottom = 0, .right = 0},
        {.row = 32767, .col = 32767, .rows = 32767, .cols = 32767, .top = 0, .left = 0, .bottom = 0, .right = 0},
    };
    const auto case_name = [&](const Case& c) {
        return "rectangle " + std::to_string(c.row) + "," + std::to_string(c.col) + " " + std::to_string(c.rows) +
               "x" + std::to_string(c.cols);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pc pc;
        pc.fill_pattern();
        const pc::FarPtr block = screen_save(c.row, c.col, c.rows, c.cols);
        if (c.top == c.bottom) {
            EXPECT_TRUE(pc::is_null(block));
        } else {
            ASSERT_FALSE(pc::is_null(block));
            const int cols = c.right - c.left;
            const std::vector<uint8_t> bytes = pc.block_bytes(block, size_t(c.bottom - c.top) * cols * 2);
            for (int r = c.top; r < c.bottom; ++r)
                for (int col = c.left; col < c.right; ++col) {
                    const size_t at = (size_t(r - c.top) * cols + (col - c.left)) * 2;
                    ASSERT_EQ(bytes[at] | (bytes[at + 1] << 8), Pc::pattern(r, col)) << r << "," << col;
                }
        }
        pc.fill(0x1F2E);
        screen_restore(block, c.row, c.col, c.rows, c.cols);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                const bool inside = row >= c.top && row < c.bottom && col >= c.left && col < c.right;
                ASSERT_EQ(pc.cell(row, col), inside ? Pc::pattern(row, col) : 0x1F2E)
                    << row << "," << col;
            }
    });
}

TEST(ScreenSaveDeathTest, RestoreFreesTheBlock) {
    // Far memory for two whole-screen blocks but not three.
    sim::Config cfg;
    cfg.far_heap_bytes = 2 * (4000 + 16);
    Pc pc(cfg);
    const pc::FarPtr first = screen_save(0, 0, 25, 80);
    const pc::FarPtr second = screen_save(0, 0, 25, 80);
    ASSERT_TRUE(pc::is_null(pc::far_alloc(4000)));
    screen_restore(second, 0, 0, 25, 80);
    screen_restore(first, 0, 0, 25, 80);
    // A block left allocated would end the child with code 1 within a few rounds.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 10; ++i) screen_restore(screen_save(0, 0, 25, 80), 0, 0, 25, 80);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScreenSave, ABlockTakenEarlyHoldsTheScreenSavedIntoItLastAndDiscardFreesIt) {
    // Room for one whole-screen block only.
    sim::Config cfg;
    cfg.far_heap_bytes = 4000 + 16;
    Pc pc(cfg);
    pc.fill(0x1741);
    const pc::FarPtr block = screen_save(0, 0, 25, 80);
    pc.fill_pattern();
    const std::vector<uint16_t> later = pc.screen();
    screen_save_into(block, 0, 0, 25, 80);
    pc.fill(0x0720);
    screen_restore(block, 0, 0, 25, 80);
    EXPECT_EQ(pc.screen(), later) << "the screen as it was at the second save";

    const pc::FarPtr unused = screen_save(0, 0, 25, 80);
    ASSERT_FALSE(pc::is_null(unused)) << "the restore freed the block";
    pc.fill(0x0720);
    screen_discard(unused);
    EXPECT_EQ(pc.cell(3, 7), 0x0720) << "nothing written back";
    const pc::FarPtr again = pc::far_alloc(4000);
    EXPECT_FALSE(pc::is_null(again)) << "the discarded block is free";
    pc::far_free(again);
}

// Runs in the dying child at exit: says on standard error, after the program's own
// message, whether the whole screen had been blanked with the colour fill.
void report_screen_at_exit() {
    const sim::Machine& m = sim::machine();
    bool blank = true;
    for (int i = 0; i < 2000; ++i) blank = blank && m.load<uint16_t>(COLOUR_TEXT + i * 2) == 0x0720;
    std::fputs(blank ? "|screen blank" : "|screen not blank", stderr);
}

TEST(ScreenSaveDeathTest, NoMemoryBlanksTheScreenSaysSoAndEndsWithCode1) {
    const auto case_name = [&](uint32_t heap) { return "far heap " + std::to_string(heap); };
    testing_support::for_each_case({0u, 1000u}, case_name, [&](uint32_t heap) {
        sim::Config cfg;
        cfg.far_heap_bytes = heap;
        Pc pc(cfg);
        pc.fill_pattern();
        // The message carries no line end: the screen report follows it at once.
        EXPECT_EXIT(
            {
                std::atexit(report_screen_at_exit);
                screen_save(0, 0, 25, 80);
            },
            ::testing::ExitedWithCode(1), "Memory not enough !\\|screen blank");
    });
}

}  // namespace
