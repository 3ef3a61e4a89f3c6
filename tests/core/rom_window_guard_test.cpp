// Nothing of the window library reaches the ROM window that follows video memory: windows,
// boxes, pick lists, menus, a form and the editors built from hostile geometry, on a card of
// each chip row of the simulator's table and in both text modes, leave the chip without a
// cycle, its trace without an event and its card file as it was.
#include <gtest/gtest.h>

#include <string>

#include "pc/sim/devices/chip_table.h"
#include "tests/core/hostile_geometry.h"
#include "tests/core/interrupt_log.h"
#include "tests/support/chip_rows.h"
#include "tests/support/table.h"
#include "textwin/bios_video.h"

namespace {

using hostile::Geometry;

struct Case {
    const char* name;
    Geometry g;
};

const Case CASES[] = {
    {"above the screen", {-4, 10, 6, 20}},
    {"left of the screen", {5, -6, 5, 20}},
    {"above and left", {-4, -6, 8, 30}},
    {"at row 230", {230, 10, 5, 20}},
    {"past the bottom", {22, 10, 8, 20}},
    {"past the right edge", {5, 70, 5, 30}},
    {"width 0", {5, 10, 5, 0}},
    {"height 0", {5, 10, 0, 20}},
    {"width 300", {5, -100, 5, 300}},
    {"height 300", {-100, 5, 300, 20}},
    {"negative sizes", {5, 5, -5, -7}},
    {"a row at the top", {0, 0, 1, 80}},
    {"three rows at row 18", {18, 10, 3, 40}},
    {"the far corner", {32767, 32767, 32767, 32767}},
    {"the near corner", {-32768, -32768, 5, 20}},
};

const std::string WIDE_TEXT(120, 'w');
constexpr uint8_t TEXT_MODES[] = {3, 7};

TEST(RomWindowGuard, HostileGeometryNeverReachesTheChip) {
    for (uint32_t r = 0; r < sim::CHIP_ROW_COUNT; ++r) {
        const sim::ChipRow& row = sim::CHIP_ROWS[r];
        for (const uint8_t mode : TEXT_MODES)
            for (const char* text : {"Box", WIDE_TEXT.c_str()}) {
                const std::string where = std::string(row.name) + ", mode " + std::to_string(mode) + ", " +
                                          (text == WIDE_TEXT.c_str() ? "text wider than the screen" : "short text");
                {
                    SCOPED_TRACE(where + ", boxes placed by their text");
                    hostile::GuardedPc pc(row, mode);
                    hostile::drive_text_boxes(text);
                    EXPECT_EQ(pc.chip_contact(), "");
                }
                SCOPED_TRACE(where);
                testing_support::for_each_case(CASES, [&](const Case& c) {
                    hostile::GuardedPc pc(row, mode);
                    testing::internal::CaptureStderr();  // the editors' bells
                    hostile::drive_library(c.g, text);
                    testing::internal::GetCapturedStderr();
                    EXPECT_EQ(pc.chip_contact(), "");
                });
            }
    }
}

// Direct mode (the video BIOS left out while the chip is rewritten) scrolls and moves the
// cursor itself: it too stays inside the active page.
TEST(RomWindowGuard, HostileGeometryInDirectModeNeverReachesTheChip) {
    const sim::ChipRow& row = testing_support::flash_chip_rows().front();
    const auto mode_name = [](uint8_t mode) { return "mode " + std::to_string(mode); };
    const auto text_name = [](const char* text) {
        return std::string(text == WIDE_TEXT.c_str() ? "wide text" : "short text");
    };
    testing_support::for_each_case(TEXT_MODES, mode_name, [&](uint8_t mode) {
        testing_support::for_each_case({"Box", WIDE_TEXT.c_str()}, text_name, [&](const char* text) {
            {
                SCOPED_TRACE("boxes placed by their text");
                hostile::GuardedPc pc(row, mode);
                interrupt_log::Recording calls;
                vid_set_direct(true);
                hostile::drive_text_boxes(text);
                vid_set_direct(false);
                EXPECT_EQ(pc.chip_contact(), "");
                EXPECT_EQ(calls.video_bios_calls(0, UINT64_MAX).size(), 0u);
            }
            testing_support::for_each_case(CASES, [&](const Case& c) {
                hostile::GuardedPc pc(row, mode);
                interrupt_log::Recording calls;
                vid_set_direct(true);
                testing::internal::CaptureStderr();  // the editors' bells
                hostile::drive_library(c.g, text);
                testing::internal::GetCapturedStderr();
                vid_set_direct(false);
                EXPECT_EQ(pc.chip_contact(), "");
                EXPECT_EQ(calls.video_bios_calls(0, UINT64_MAX).size(), 0u);
            });
        });
    });
}

}  // namespace
