// The program's start-up as a user meets it: usage, the real-mode refusal, and the
// simulator refusing settings it cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "tests/support/table.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;

const std::string USAGE_TAIL =
    "syntax: tarnwick [-/][options] FileName\n"
    "  options:\n"
    "  S: save VGA BIOS image into file\n"
    "  V: verify VGA BIOS after programming\n"
    "  Y: answer yes to every question (for batch files)\n";

TEST(StartupE2eTest, UnusableCommandLinesPrintTheUsageAndExit0) {
    const std::vector<std::vector<std::string>> cases = {{}, {"-s"}, {"new.rom", "-x"}, {"-"}, {"/"}};
    Sandbox box;
    const auto case_name = [&](const auto& args) { return testing::PrintToString(testing::PrintToString(args)); };
    testing_support::for_each_case(cases, case_name, [&](const auto& args) {
        const RunResult r = box.run(args);
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_EQ(r.out.rfind("TARNWICK V1.1   ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), USAGE_TAIL);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
        EXPECT_EQ(r.err, "");
    });
}

TEST(StartupE2eTest, OutsideRealModeOnlyTheRefusal) {
    Sandbox box;
    const auto case_name = [&](const char* cpu) { return testing::PrintToString(cpu); };
    testing_support::for_each_case({"protected", "v86"}, case_name, [&](const char* cpu) {
        const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_CPU", cpu}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "TARNWICK can only be executed in real mode.\n");
    });
}

TEST(StartupE2eTest, LongFileNameIsRefusedWithAMessageNotCut) {
    Sandbox box;
    const RunResult r = box.run({std::string(5000, 'n')});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("File name too long: at most 4095 characters.\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(USAGE_TAIL), std::string::npos);
}

// A setting the simulator refuses, and a part of what it says.
struct SettingCase {
    std::string variable, value, says;
};

std::string describe(const SettingCase& c) { return c.variable + "=" + c.value; }

TEST(StartupE2eTest, SettingsTheSimulatorCannotUseEndWith120AndNameTheVariable) {
    Sandbox box;
    box.write("short.bin", std::string(1000, '\xFF'));
    box.write("card.bin", std::string(131072, '\xFF'));
    box.write("card.bin.state", "sdp=maybe\nboot-blocks-locked=none\n");
    std::filesystem::create_directory(box.path("folder.bin"));
    const std::vector<SettingCase> cases = {
        {"TARNWICK_SIM_CPU", "286", "real, protected or v86"},
        {"TARNWICK_SIM_VIDEO_MODE", "1", "3 (colour) or 7 (monochrome)"},
        {"TARNWICK_SIM_FAR_HEAP", "lots", "0 to 655360"},
        {"TARNWICK_SIM_KEYS", "y<Entr>", "<Entr>"},
        {"TARNWICK_SIM_CARD", box.path("missing.bin"), "make one with mkrom --chip -o " + box.path("missing.bin")},
        {"TARNWICK_SIM_CARD", "", "TARNWICK_SIM_CARD=\"\" cannot be used"},
        {"TARNWICK_SIM_SCREENS", "", "TARNWICK_SIM_SCREENS=\"\" cannot be used"},
        {"TARNWICK_SIM_CARD", box.path("short.bin"), "exactly the chip's 131072 bytes"},
        {"TARNWICK_SIM_CARD", box.path("folder.bin"), "folder.bin: not a regular file"},
        {"TARNWICK_SIM_CARD", box.path("card.bin"), "sdp=on|off"},
        {"TARNWICK_SIM_CHIP", "sst39sf010", "sst29ee010, w29ee011, at29c010a or rom"},
        {"TARNWICK_SIM_FAULT", "weak:200000", "weak:OFFSET"},
        {"TARNWICK_SIM_FAULT", "power-cut:1024", "power-cut:PAGE"},
        {"TARNWICK_SIM_TIMING", "fast", "typical (the datasheets' typical times) or worst"},
        {"TARNWICK_SIM_SHADOW", "on", "off, read"},
        {"TARNWICK_SIM_TRACE", box.path("no/such/dir/trace.txt"), "cannot create"},
        {"TARNWICK_SIM_SCREENS", box.path("no/such/dir/screens.txt"), "TARNWICK_SIM_SCREENS"},
        {"TARNWICK_SIM_PRINTER", box.path("no/such/dir/lpt.txt"), "cannot open"},
    };
    testing_support::for_each_case(cases, [&](const SettingCase& c) {
        const RunResult r = box.run({"new.rom"}, {{c.variable, c.value}});
        EXPECT_EQ(r.exit_code, 120);
        EXPECT_NE(r.err.find(c.variable), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the program never started";
    });
}

// TARNWICK_SIM_CARD set but empty is not taken for unset: no default card is made.
TEST(StartupE2eTest, AnEmptyCardSettingMakesNoDefaultCard) {
    Sandbox box;
    const RunResult r = box.run({"-s", "out.rom"}, {{"TARNWICK_SIM_CARD", ""}, {"TARNWICK_SIM_KEYS", "x"}});
    EXPECT_EQ(r.exit_code, 120) << r.err;
    EXPECT_FALSE(std::filesystem::exists(box.path(".local/state/tarnwick/card.bin")));
}

TEST(StartupE2eTest, DefaultCardIsMadeFromTheDemoRomOnFirstUse) {
    Sandbox box;
    ASSERT_EQ(box.run({"missing.rom"}, {{"TARNWICK_SIM_KEYS", "x"}}).exit_code, 2) << "the image is not there";
    const std::string card = box.read(".local/state/tarnwick/card.bin");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card.substr(0, 2), "\x55\xAA");
    EXPECT_EQ(uint8_t(card[2]), 64) << "a 32 KB video BIOS";
    EXPECT_NE(box.read(".local/state/tarnwick/card.bin.state").find("sdp=off\n"), std::string::npos)
        << "its state beside it, as the chip left the factory";
}

}  // namespace
