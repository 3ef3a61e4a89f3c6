// The card's state file as the simulator keeps it: read back as written, written only
// through a temporary of its own (a planted name is never followed), whole or not at all,
// and read line by line whatever a comment's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/sim/card.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(CardStateTest, EveryStateReadsBackAsSaved) {
    const TempDir d("card_test");
    for (const bool sdp : {false, true})
        for (const uint8_t locks : {uint8_t(0), sim::FLASH_BOOT_BLOCK_LOW, sim::FLASH_BOOT_BLOCK_HIGH,
                                    uint8_t(sim::FLASH_BOOT_BLOCK_LOW | sim::FLASH_BOOT_BLOCK_HIGH)}) {
            SCOPED_TRACE("sdp " + std::to_string(sdp) + ", locks " + std::to_string(locks));
            std::string error;
            ASSERT_TRUE(sim::save_card_state(d.path("card.bin.state"), sim::FlashNonVolatile{sdp, locks}, error)) << error;
            sim::FlashNonVolatile back{!sdp, 0xFF};
            ASSERT_TRUE(sim::load_card_state(d.path("card.bin.state"), back, error)) << error;
            EXPECT_EQ(back.sdp_enabled, sdp);
            EXPECT_EQ(back.boot_blocks_locked, locks);
        }
}

// A symlink planted where the temporary goes is removed, never written through; a file a
// killed run left there is replaced.
TEST(CardStateTest, PlantedTemporaryIsNeverFollowed) {
    for (const bool planted_link : {true, false}) {
        SCOPED_TRACE(planted_link ? "a symlink planted" : "a file left by a kill");
        const TempDir d("card_test");
        d.write("victim", "precious");
        if (planted_link) std::filesystem::create_symlink(d.path("victim"), d.path("card.bin.state.new"));
        else d.write("card.bin.state.new", "sdp=o");
        std::string error;
        ASSERT_TRUE(sim::save_card_state(d.path("card.bin.state"), sim::FlashNonVolatile{true, 0}, error)) << error;
        EXPECT_EQ(d.read("victim"), "precious");
        EXPECT_NE(d.read("card.bin.state").find("sdp=on\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(d.path("card.bin.state.new"))));
    }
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

}  // namespace
