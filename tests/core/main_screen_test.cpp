// What the main screen says about a chip that is not identified: a known maker's part
// the tables have no name for is a flash chip ("Flash Type: unknown" and nothing more),
// while no answer at all is "Flash rom doesn't exist!". Neither runs the update.
#include <gtest/gtest.h>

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
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

// SST's 2 Mbit sibling of the 29EE010 answers with SST's maker code and a device code the
// program's table lacks; its commands and pages are the 29EE010's. Only its low 128 KB are
// modelled here: the window shows 64 KB of it either way.
sim::ChipRow unnamed_sst_part() {
    sim::ChipRow row = testing_support::chip_row("sst29ee010");
    row.part = "SST 29EE020";
    row.device_id = 0x10;
    return row;
}

struct Case {
    const char* name;
    const sim::ChipRow* row;
    std::vector<std::string> shown, not_shown;
};

TEST(MainScreenTest, AChipThatIsNotIdentifiedRunsNoUpdateAndSaysWhatItCan) {
    const sim::ChipRow unnamed = unnamed_sst_part();
    const std::vector<Case> cases = {
        {.name = "a known maker, a device the table lacks",
         .row = &unnamed,
         .shown = {"Flash Type: unknown", "Press any key to exit!"},
         .not_shown = {"Flash rom doesn't exist!", "File load ok!"}},
        {.name = "a chip that answers no command",
         .row = &testing_support::chip_row("rom"),
         .shown = {"Flash Type: unknown", "Flash rom doesn't exist!", "Press any key to exit!"},
         .not_shown = {"File load ok!"}},
    };
    const testing_support::TempDir dir("tarnwick-main-screen");
    testing_support::for_each_case(cases, [&](const Case& c) {
        const std::vector<uint8_t> chip = rombuild::build_demo_chip();
        auto card = std::make_unique<sim::FlashCard>(*c.row, sim::ChipFault{}, chip,
                                                     sim::FlashNonVolatile{c.row->sdp_at_shipment, 0});
        const sim::FlashCard& held = *card;
        testing_support::SimPc pc({}, std::move(card));
        host::HeadlessFrontEnd keys{host::KeySupply({host::key_for_byte('x')})};
        std::string error;
        std::remove(dir.path("screens.txt").c_str());
        ASSERT_TRUE(keys.open_screen_log(dir.path("screens.txt"), error)) << error;
        pc.m.set_front_end(&keys);
        manufacturer_index = device_index = -1;
        std::snprintf(image_name, IMAGE_NAME_SIZE, "%s", dir.path("new.rom").c_str());
        action = ACTION_WRITE;

        const Result result = main_screen(identify_chip());
        pc.m.set_front_end(nullptr);

        EXPECT_EQ(result, RESULT_NO_FLASH);
        const std::string screens = dir.read("screens.txt");
        for (const std::string& line : c.shown) EXPECT_NE(screens.find(line), std::string::npos) << line << "\n" << screens;
        for (const std::string& line : c.not_shown) EXPECT_EQ(screens.find(line), std::string::npos) << line << "\n" << screens;
        EXPECT_TRUE(held.bytes() == chip) << "the chip as it was";
    });
}

}  // namespace
