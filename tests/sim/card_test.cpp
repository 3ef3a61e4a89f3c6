// The card's state file as the simulator keeps it: read back as written, written only
// through a temporary of its own (a planted name is never followed), whole or not at all,
// and read line by line whatever a comment's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/sim/devices/card.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(CardStateTest, EveryStateReadsBackAsSaved) {
    const TempDir d("card_test");
    std::vector<sim::FlashNonVolatile> states;
    for (const bool id_mode : {false, true})
        for (const bool sdp : {false, true})
            for (const uint8_t locks : {uint8_t(0), sim::FLASH_BOOT_BLOCK_LOW, sim::FLASH_BOOT_BLOCK_HIGH,
                                        uint8_t(sim::FLASH_BOOT_BLOCK_LOW | sim::FLASH_BOOT_BLOCK_HIGH)})
                states.push_back({.sdp_enabled = sdp, .boot_blocks_locked = locks, .id_mode = id_mode});
    const auto name = [](const sim::FlashNonVolatile& state) {
        return "sdp " + std::to_string(state.sdp_enabled) + ", locks " + std::to_string(state.boot_blocks_locked) +
               ", id mode " + std::to_string(state.id_mode);
    };
    testing_support::for_each_case(states, name, [&](const sim::FlashNonVolatile& state) {
        std::string error;
        ASSERT_TRUE(sim::save_card_state(d.path("card.bin.state"), state, error)) << error;
        sim::FlashNonVolatile back{!state.sdp_enabled, 0xFF, !state.id_mode};
        ASSERT_TRUE(sim::load_card_state(d.path("card.bin.state"), back, error)) << error;
        EXPECT_EQ(back.sdp_enabled, state.sdp_enabled);
        EXPECT_EQ(back.boot_blocks_locked, state.boot_blocks_locked);
        EXPECT_EQ(back.id_mode, state.id_mode);
    });
}

// Whatever holds the temporary's name (a symlink planted there, a file a killed run left, a
// file saved under that name) is passed over and left as it was: the state goes through
// the next free name, and no temporary is left.
TEST(CardStateTest, ANameWhereTheTemporaryGoesIsLeftAsItWas) {
    struct Case {
        std::string name;
        int taken;  // .new, then .new1, ... already there
        bool link;
    };
    testing_support::for_each_case(
        std::vector<Case>{{"a symlink planted", 1, true}, {"a file left there", 1, false}, {"three files", 3, false}},
        [](const Case& c) {
            const TempDir d("card_test");
            d.write("victim", "precious");
            std::vector<std::string> taken;
            for (int n = 0; n < c.taken; ++n) {
                taken.push_back(d.path("card.bin.state.new" + (n == 0 ? std::string() : std::to_string(n))));
                if (c.link) std::filesystem::create_symlink(d.path("victim"), taken.back());
                else d.write(std::filesystem::path(taken.back()).filename().string(), "saved " + std::to_string(n));
            }
            std::string error;
            ASSERT_TRUE(sim::save_card_state(d.path("card.bin.state"), sim::FlashNonVolatile{true, 0}, error)) << error;
            EXPECT_EQ(d.read("victim"), "precious");
            EXPECT_NE(d.read("card.bin.state").find("sdp=on\n"), std::string::npos);
            for (int n = 0; n < c.taken; ++n) {
                if (c.link) {
                    EXPECT_TRUE(std::filesystem::is_symlink(taken[size_t(n)]));
                } else {
                    EXPECT_EQ(d.read(std::filesystem::path(taken[size_t(n)]).filename().string()), "saved " + std::to_string(n));
                }
            }
            EXPECT_FALSE(std::filesystem::exists(d.path("card.bin.state.new" + std::to_string(c.taken))))
                << "no temporary left";
        });
}

// A disk that takes nothing more: the old state stays whole and no temporary is left.
TEST(CardStateTest, FailedSaveLeavesTheOldStateAndNoTemporary) {
    const TempDir d("card_test");
    const std::string old = "sdp=off\nboot-blocks-locked=low\n";
    d.write("card.bin.state", old);
    std::string error;
    {
        testing_support::FileSizeLimit full(0);
        EXPECT_FALSE(sim::save_card_state(d.path("card.bin.state"), sim::FlashNonVolatile{true, 0}, error));
    }
    EXPECT_NE(error.find("cannot write the card state file " + d.path("card.bin.state")), std::string::npos) << error;
    EXPECT_EQ(d.read("card.bin.state"), old);
    EXPECT_FALSE(std::filesystem::exists(d.path("card.bin.state.new")));
}

// A comment is one line however long; a line that is refused is named by its own number.
TEST(CardStateTest, LongCommentIsOneLine) {
    const TempDir d("card_test");
    const std::string comment = "# " + std::string(5000, 'c') + "\n";
    d.write("good", comment + "sdp=on\n" + comment + "boot-blocks-locked=high\n");
    d.write("bad", comment + "sdp=on\nboot-blocks-locked=sideways\n");
    sim::FlashNonVolatile state{false, 0};
    std::string error;
    ASSERT_TRUE(sim::load_card_state(d.path("good"), state, error)) << error;
    EXPECT_TRUE(state.sdp_enabled);
    EXPECT_EQ(state.boot_blocks_locked, sim::FLASH_BOOT_BLOCK_HIGH);
    EXPECT_FALSE(sim::load_card_state(d.path("bad"), state, error));
    EXPECT_NE(error.find("line 3 (\"boot-blocks-locked=sideways\")"), std::string::npos) << error;
}

// Each key once, each value one it takes: anything else is refused, quoting the line at
// most 60 characters long with its control bytes shown, however long it is. No mode line
// means read mode.
TEST(CardStateTest, EachKeyOnceAndABadLineQuotedShortAndPlain) {
    struct Case {
        std::string name, text;
        bool usable;
        std::string says;  // in the message, or the mode found
    };
    const std::string base = "sdp=on\nboot-blocks-locked=none\n";
    testing_support::for_each_case(
        std::vector<Case>{
            {"no mode line", base, true, "read"},
            {"mode=id", base + "mode=id\n", true, "id"},
            {"mode=read", "mode=read\n" + base, true, "read"},
            {"mode of another kind", base + "mode=erase\n", false, "line 3 (\"mode=erase\") cannot be used"},
            {"sdp twice, agreeing", base + "sdp=on\n", false, "line 3 (\"sdp=on\") sets sdp again, after line 1"},
            {"locks twice", base + "boot-blocks-locked=low\n", false, "sets boot-blocks-locked again, after line 2"},
            {"mode twice", base + "mode=id\nmode=read\n", false, "line 4 (\"mode=read\") sets mode again, after line 3"},
            {"a control byte", base + "mode=\x1b[2Jid\n", false, "line 3 (\"mode=\\x1B[2Jid\") cannot be used"},
            {"a huge line", base + "sdp=" + std::string(50'000'000, 'o') + "\n", false,
             "line 3 (\"sdp=" + std::string(56, 'o') + "\"...) cannot be used"},
        },
        [&](const Case& c) {
            const TempDir d("card_test");
            d.write("card.bin.state", c.text);
            sim::FlashNonVolatile state{false, 0, c.says != "id"};
            std::string error;
            ASSERT_EQ(sim::load_card_state(d.path("card.bin.state"), state, error), c.usable) << error;
            if (c.usable) {
                EXPECT_EQ(state.id_mode, c.says == "id");
            } else {
                EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 300);
                EXPECT_LT(error.size(), 400u) << "the line is never echoed whole";
            }
        });
}

}  // namespace
