// The command line, the usage text and the real-mode refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "app/texts.h"
#include "pc/sim/board/machine.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

struct OptionCase {
    std::vector<std::string> args;  // after the program's name
    CommandLine result;
    Action action;
    uint16_t verify;
    std::string name;
    uint16_t answer_yes = 0;
};

CommandLine read(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tarnwick"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return read_command_line(int(args.size() + 1), argv.data());
}

// A failing row named by its command line.
std::string describe(const OptionCase& c) {
    std::string s = "tarnwick";
    for (const std::string& a : c.args) s += " '" + a + "'";
    return s;
}

TEST(CommandLineTest, OptionsAndNames) {
    const OptionCase cases[] = {
        {{}, CommandLine::Unusable, ACTION_NONE, 0, ""},
        {{"-s"}, CommandLine::Unusable, ACTION_SAVE, 0, ""},
        {{"new.rom", "-x"}, CommandLine::Unusable, ACTION_NONE, 0, "new.rom"},
        {{"-"}, CommandLine::Unusable, ACTION_NONE, 0, ""},
        {{"/"}, CommandLine::Unusable, ACTION_NONE, 0, ""},
        {{"new.rom"}, CommandLine::Usable, ACTION_WRITE, 0, "new.rom"},
        {{"/V", "new.rom"}, CommandLine::Usable, ACTION_WRITE, 1, "new.rom"},
        {{"new.rom", "-v"}, CommandLine::Usable, ACTION_WRITE, 1, "new.rom"},
        {{"-v", "new.rom"}, CommandLine::Usable, ACTION_WRITE, 1, "new.rom"},
        {{"a.rom", "b.rom"}, CommandLine::Usable, ACTION_WRITE, 0, "a.rom"},
        {{"-sv", "out.rom"}, CommandLine::Usable, ACTION_SAVE, 0, "out.rom"},
        {{"-S", "-V", "out.rom"}, CommandLine::Usable, ACTION_SAVE, 1, "out.rom"},
        {{"/s", "/s", "x"}, CommandLine::Usable, ACTION_SAVE, 0, "x"},
        // The walk ends at the unknown letter: the name after it is never read.
        {{"-q", "new.rom"}, CommandLine::Unusable, ACTION_NONE, 0, ""},
        // An empty argument copies nothing, so the next name is the first.
        {{"", "b.rom"}, CommandLine::Usable, ACTION_WRITE, 0, "b.rom"},
        // 29 characters fitted the old 30-byte buffer; 30 and more are real paths too.
        {{std::string(30, 'n')}, CommandLine::Usable, ACTION_WRITE, 0, std::string(30, 'n')},
        {{std::string(IMAGE_NAME_SIZE - 1, 'p')}, CommandLine::Usable, ACTION_WRITE, 0,
         std::string(IMAGE_NAME_SIZE - 1, 'p')},
        {{std::string(IMAGE_NAME_SIZE, 'p')}, CommandLine::NameTooLong, ACTION_NONE, 0, ""},
        {{std::string(IMAGE_NAME_SIZE, 'p'), "-x"}, CommandLine::Unusable, ACTION_NONE, 0, ""},
        // Y answers every question, and a run nobody watches checks what it wrote.
        {{"-y", "new.rom"}, CommandLine::Usable, ACTION_WRITE, 1, "new.rom", 1},
        {{"new.rom", "/Y"}, CommandLine::Usable, ACTION_WRITE, 1, "new.rom", 1},
        {{"-yes", "-s", "out.rom"}, CommandLine::Usable, ACTION_SAVE, 1, "out.rom", 1},
        {{"-sy", "out.rom"}, CommandLine::Usable, ACTION_SAVE, 0, "out.rom", 0},
        {{"-y"}, CommandLine::Unusable, ACTION_NONE, 0, ""},
    };
    testing_support::for_each_case(cases, [&](const OptionCase& c) {
        EXPECT_EQ(read(c.args), c.result);
        if (c.result != CommandLine::Unusable) {
            EXPECT_EQ(action, c.action);
            EXPECT_EQ(answer_yes, c.answer_yes);
        }
        EXPECT_EQ(verify_after_write, c.verify);
        EXPECT_EQ(std::string(image_name), c.name);
    });
}

TEST(CommandLineTest, UsageTextIsSixExactLines) {
    testing::internal::CaptureStdout();
    print_usage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("TARNWICK V1.1   ") + notice_text + "\n"
              "syntax: tarnwick [-/][options] FileName\n"
              "  options:\n"
              "  S: save VGA BIOS image into file\n"
              "  V: verify VGA BIOS after programming\n"
              "  Y: answer yes to every question (for batch files)\n");
}

TEST(CommandLineTest, OutsideRealModeOnlyTheRefusalIsPrinted) {
    for (sim::CpuMode mode : {sim::CpuMode::Protected, sim::CpuMode::Virtual8086}) {
        sim::Config cfg;
        cfg.cpu = mode;
        testing_support::SimPc pc(cfg);
        image_name[0] = 'z';
        image_name[1] = '\0';
        const char* argv[] = {"tarnwick", "new.rom", nullptr};
        testing::internal::CaptureStdout();
        EXPECT_EQ(program_main(2, argv), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "TARNWICK can only be executed in real mode.\n");
        EXPECT_STREQ(image_name, "z") << "no argument is looked at";
    }
}

}  // namespace
