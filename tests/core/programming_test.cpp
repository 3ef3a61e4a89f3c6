// The update run on a card whose flash chip holds the running video BIOS: from the first
// page written until a whole BIOS has been restarted, the program makes no video BIOS call
// and writes nothing to the console, whether the write succeeds, the previous BIOS is
// written back, or the card is left incomplete; left so, the screen is still given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/identify.h"
#include "app/main_screen.h"
#include "app/result.h"
#include "app/settings.h"
#include "optionrom/host/rom_builder.h"
#include "pc/host/headless.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/board/machine.h"
#include "tests/core/interrupt_log.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint16_t SDP_COMMAND_ADDRESS = 0x5555;
constexpr uint8_t PAGE_WRITE_COMMAND = 0xA0;
constexpr uint16_t START_CURSOR = 0x0304;  // row 3, column 4

struct Case {
    const char* name;
    sim::ChipFault fault;
    const char* keys;  // backup, confirmation, the way back (when offered), the last key
    Result result;
    bool restarted;  // a whole BIOS's initialisation was called
    std::vector<std::string> shown;
};

const char INCOMPLETE_1[] = "The card's BIOS is incomplete:";
const char INCOMPLETE_2[] = "the PC may hang when the program ends.";

// The demo card's bytes from 0x8000 on are erased: a weak byte there takes the previous
// BIOS's FF when it is written back; at 0x5000 and 0x1234 the previous BIOS has other bytes.
const Case CASES[] = {
    {.name = "a whole write",
     .fault = {},
     .keys = "nyx",
     .result = RESULT_OK,
     .restarted = true,
     .shown = {"Programming VGA BIOS completed."}},
    {.name = "a weak page, the previous BIOS written back",
     .fault = {sim::ChipFaultKind::WeakByte, 0x9000},
     .keys = "nyyx",
     .result = RESULT_VERIFY_ERROR,
     .restarted = true,
     .shown = {"Verify error at: 9000", "Previous BIOS written back."}},
    {.name = "a weak page, the way back declined",
     .fault = {sim::ChipFaultKind::WeakByte, 0x5000},
     .keys = "nynx",
     .result = RESULT_VERIFY_ERROR,
     .restarted = false,
     .shown = {"Verify error at: 5000", "Write the previous BIOS back? (y/n)n", INCOMPLETE_1, INCOMPLETE_2,
               "Press any key to exit!"}},
    {.name = "a weak page that the writing back fails on too",
     .fault = {sim::ChipFaultKind::WeakByte, 0x1234},
     .keys = "nyyx",
     .result = RESULT_VERIFY_ERROR,
     .restarted = false,
     .shown = {"Writing back failed at: 1234", INCOMPLETE_1, INCOMPLETE_2}},
    {.name = "a write that never ends",
     .fault = {sim::ChipFaultKind::StuckWrite},
     .keys = "nynx",
     .result = RESULT_WRITE_TIME_OUT,
     .restarted = false,
     .shown = {"Writing time out!", INCOMPLETE_1, INCOMPLETE_2, "Press any key to exit!"}},
};

std::vector<host::ScriptKey> keys_of(const char* text) {
    std::vector<host::ScriptKey> keys;
    for (; *text != '\0'; ++text) keys.push_back(host::key_for_byte(uint8_t(*text)));
    return keys;
}

// When the page-write command first reached the chip (the identification sends others).
uint64_t first_page_ns(const std::vector<sim::BusEvent>& log) {
    for (size_t i = 2; i < log.size(); ++i)
        if (log[i].kind == sim::BusEvent::Kind::RomWrite && log[i].address == SDP_COMMAND_ADDRESS &&
            log[i].value == PAGE_WRITE_COMMAND)
            return log[i].at_ns;
    return UINT64_MAX;
}

// Where the program's port writes left the CRT controller's cursor location.
int crtc_cursor_location(const std::vector<sim::BusEvent>& log) {
    int index = -1, high = -1, low = -1;
    for (const sim::BusEvent& e : log) {
        if (e.kind != sim::BusEvent::Kind::PortOut) continue;
        if (e.address == 0x3D4) index = e.value;
        if (e.address == 0x3D5 && index == 0x0E) high = e.value;
        if (e.address == 0x3D5 && index == 0x0F) low = e.value;
    }
    return high < 0 || low < 0 ? -1 : high << 8 | low;
}

TEST(ProgrammingTest, NoVideoBiosFromTheFirstPageUntilAWholeOneIsRestarted) {
    const sim::ChipRow& row = testing_support::chip_row("sst29ee010");
    rombuild::RomLayout layout;
    layout.size_units = 80;
    layout.fill = 0x90;
    layout.banner = "new image";
    const std::vector<uint8_t> image = rombuild::build_option_rom(layout);
    const testing_support::TempDir dir("tarnwick-programming");
    dir.write("new.rom", std::string(image.begin(), image.end()));

    testing_support::for_each_case(CASES, [&](const Case& c) {
        testing_support::SimPc pc({}, std::make_unique<sim::FlashCard>(row, c.fault, rombuild::build_demo_chip(),
                                                                       sim::FlashNonVolatile{row.sdp_at_shipment, 0},
                                                                       sim::ChipTimingMode::Worst));
        pc.fill_pattern();
        pc.set_cursor(START_CURSOR, 0x0607);
        const std::vector<uint16_t> screen_before = pc.screen();
        host::HeadlessFrontEnd keys{host::KeySupply(keys_of(c.keys))};
        std::string error;
        std::remove(dir.path("screens.txt").c_str());
        ASSERT_TRUE(keys.open_screen_log(dir.path("screens.txt"), error)) << error;
        pc.m.set_front_end(&keys);
        std::vector<sim::BusEvent> log;
        pc.m.set_bus_log(&log);
        manufacturer_index = device_index = -1;
        std::snprintf(image_name, IMAGE_NAME_SIZE, "%s", dir.path("new.rom").c_str());
        action = ACTION_WRITE;
        verify_after_write = 0;

        Result result;
        std::vector<interrupt_log::Call> during;
        std::string out, err;
        {
            interrupt_log::Recording calls;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            result = main_screen(identify_chip());
            out = testing::internal::GetCapturedStdout();
            err = testing::internal::GetCapturedStderr();
            const uint64_t restart_ns = pc.m.far_calls().empty() ? UINT64_MAX : pc.m.far_calls().front().at_ns;
            during = calls.video_bios_calls(first_page_ns(log), restart_ns);
        }
        pc.m.set_bus_log(nullptr);
        pc.m.set_front_end(nullptr);

        EXPECT_EQ(result, c.result);
        ASSERT_NE(first_page_ns(log), UINT64_MAX) << "no page was written";
        EXPECT_EQ(pc.m.far_calls().size(), c.restarted ? 1u : 0u);
        EXPECT_TRUE(during.empty()) << during.size() << " video BIOS calls, the first INT " << std::hex
                                    << int(during[0].number) << " AH=" << int(during[0].ah);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        const std::string screens = dir.read("screens.txt");
        for (const std::string& line : c.shown) EXPECT_NE(screens.find(line), std::string::npos) << line << "\n" << screens;
        if (c.restarted) {
            EXPECT_EQ(screens.find(INCOMPLETE_1), std::string::npos) << screens;
        } else {
            // Given back without the video BIOS: the screen, and the cursor where it was, in
            // the data area and in the CRT controller.
            EXPECT_EQ(pc.screen(), screen_before);
            EXPECT_EQ(pc.cursor_pos(), START_CURSOR);
            EXPECT_EQ(pc.cursor_type(), 0x0607);
            EXPECT_EQ(crtc_cursor_location(log), 3 * 80 + 4);
        }
    });
}

}  // namespace
