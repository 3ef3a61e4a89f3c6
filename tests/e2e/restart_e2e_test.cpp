// The write action restarts the video BIOS it has just written, and the image's own code
// runs: the trace shows the emulated initialisation returning with its banner on the
// screen, and an image whose initialisation never returns ends the run with 122.
//
// The headless screen log takes a snapshot only at key waits, and the program restores its
// screen copy right after the restart, so the screen the image left is shown by the trace
// line that ends the initialisation: it quotes row 0 of the text page as the image left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;

std::string image_with_banner(const std::string& banner) {
    rombuild::RomLayout layout;
    layout.size_units = 80;
    layout.fill = 0x90;
    layout.banner = banner;
    const std::vector<uint8_t> bytes = rombuild::build_option_rom(layout);
    return std::string(bytes.begin(), bytes.end());
}

// The image with its entry replaced by a jump to itself (EB FE), the checksum made good.
std::string image_that_spins() {
    std::vector<uint8_t> bytes = rombuild::build_option_rom(rombuild::RomLayout{});
    bytes[3] = 0xEB;
    bytes[4] = 0xFE;
    bytes.back() = 0;
    bytes.back() = uint8_t(-rombuild::byte_sum(bytes, bytes.size()));
    return std::string(bytes.begin(), bytes.end());
}

size_t position_of(const std::string& text, const std::string& what) { return text.find(what); }

TEST(RestartE2eTest, WriteActionRunsTheNewImagesInitialisation) {
    Sandbox box;
    const std::string banner = "new image running";
    box.write("new.rom", image_with_banner(banner));
    const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_KEYS", "nyx"},
                                              {"TARNWICK_SIM_SCREENS", box.path("screens.txt")},
                                              {"TARNWICK_SIM_TRACE", box.path("trace.txt")}});
    const std::string trace = box.read("trace.txt"), screens = box.read("screens.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err << screens;
    const size_t last_page = trace.rfind("flash write-end page");
    const size_t call = position_of(trace, "far-call C000:0003 ds=C000");
    const size_t returned = position_of(trace, "video BIOS initialisation returned after");
    ASSERT_NE(last_page, std::string::npos) << trace;
    ASSERT_NE(call, std::string::npos) << trace;
    ASSERT_NE(returned, std::string::npos) << trace;
    EXPECT_LT(last_page, call) << "the restart follows the programming";
    EXPECT_LT(call, returned);
    EXPECT_NE(trace.find("row 0: \"" + banner + "\"", returned), std::string::npos) << trace.substr(returned);
    // The screen the image left is logged when its initialisation returns; once the program
    // has put its copy back, its own screen is what a person sees.
    const size_t initialised = screens.find("video BIOS initialised");
    ASSERT_NE(initialised, std::string::npos) << screens;
    const size_t banner_row = screens.find("\n" + banner, initialised);
    EXPECT_NE(banner_row, std::string::npos) << screens.substr(initialised);
    EXPECT_LT(banner_row, screens.find("--- screen", initialised + 1)) << "the banner is on that screen";
    EXPECT_GT(screens.find("Programming VGA BIOS completed.", initialised), initialised) << screens;
}

TEST(RestartE2eTest, InitialisationThatNeverReturnsEnds122) {
    Sandbox box;
    box.write("new.rom", image_that_spins());
    const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_KEYS", "nyx"},
                                              {"TARNWICK_SIM_SCREENS", box.path("screens.txt")},
                                              {"TARNWICK_SIM_TRACE", box.path("trace.txt")}});
    EXPECT_EQ(r.exit_code, 122) << r.err;
    EXPECT_NE(r.err.find("did not return"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("spinning at C000:0003, in C000:0003-C000:0003"), std::string::npos) << r.err;
    EXPECT_NE(box.read("trace.txt").find("did not return"), std::string::npos);
    EXPECT_EQ(box.read(".local/state/tarnwick/card.bin").substr(0, 5), image_that_spins().substr(0, 5))
        << "the chip holds the image that hung";
}

// SeaBIOS's VGA BIOS keeps variables in its own segment: run from the card, whose chip's
// protection answers a write with status bits instead of code, it hangs; the message says
// which write, as romtool boot-test does.
TEST(RestartE2eTest, ImageThatWritesIntoItsOwnSegmentNamesTheWrite) {
    const std::string image = testing_support::file_bytes("/usr/share/seabios/vgabios-stdvga.bin");
    if (image.empty()) GTEST_SKIP() << "seabios is not installed (scripts/setup.sh installs it)";
    Sandbox box;
    box.write("new.rom", image);
    const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_KEYS", "nyx"}});
    EXPECT_EQ(r.exit_code, 122) << r.err;
    EXPECT_NE(r.err.find("did not return"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("its first write into C000 was E0h at offset 6820: the image expects to run from RAM"),
              std::string::npos)
        << r.err;
}

}  // namespace
