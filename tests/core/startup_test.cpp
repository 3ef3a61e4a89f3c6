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

// Lays argv out as a C program receives it: the program's name first and a closing null pointer
// that argc leaves out, so two arguments give an argc of 3. The pointers borrow from args.
CommandLine read(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tarnwick"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return read_command_line(int(args.size() + 1), argv.data());
}

// A failing row named by its command line.
std::string describe(const OptionCase& c) {
    // The quotes keep an empty argument visible in the failure text.
    std::string s = "tarnwick";
    for (const std::string& a : c.args) s += " '" + a + "'";
    return s;
}

TEST(CommandLineTest, OptionsAndNames) {
    const OptionCase cases[] = {
        {.args = {}, .result = CommandLine::Unusable, .action = ACTION_NONE, .verify = 0, .name = ""},
        {.args = {"-s"}, .result = CommandLine::Unusable, .action = ACTION_SAVE, .verify = 0, .name = ""},
        {.args = {"new.rom", "-x"},
         .result = CommandLine::Unusable,
         .action = ACTION_NONE,
         .verify = 0,
         .name = "new.rom"},
        {.args = {"-"}, .result = CommandLine::Unusable, .action = ACTION_NONE, .verify = 0, .name = ""},
        {.args = {"/"}, .result = CommandLine::Unusable, .action = ACTION_NONE, .verify = 0, .name = ""},
        {.args = {"new.rom"}, .result = CommandLine::Usable, .action = ACTION_WRITE, .verify = 0, .name = "new.rom"},
        {.args = {"/V", "new.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 1,
         .name = "new.rom"},
        {.args = {"new.rom", "-v"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 1,
         .name = "new.rom"},
        {.args = {"-v", "new.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 1,
         .name = "new.rom"},
        {.args = {"a.rom", "b.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 0,
         .name = "a.rom"},
        {.args = {"-sv", "out.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_SAVE,
         .verify = 0,
         .name = "out.rom"},
        {.args = {"-S", "-V", "out.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_SAVE,
         .verify = 1,
         .name = "out.rom"},
        {.args = {"/s", "/s", "x"}, .result = CommandLine::Usable, .action = ACTION_SAVE, .verify = 0, .name = "x"},
        // The walk ends at the unknown letter: the name after it is never read.
        {.args = {"-q", "new.rom"}, .result = CommandLine::Unusable, .action = ACTION_NONE, .verify = 0, .name = ""},
        // An empty argument copies nothing, so the next name is the first.
        {.args = {"", "b.rom"}, .result = CommandLine::Usable, .action = ACTION_WRITE, .verify = 0, .name = "b.rom"},
        // 29 characters fitted the old 30-byte buffer; 30 and more are real paths too.
        {.args = {std::string(30, 'n')},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 0,
         .name = std::string(30, 'n')},
        {.args = {std::string(IMAGE_NAME_SIZE - 1, 'p')},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 0,
         .name = std::string(IMAGE_NAME_SIZE - 1, 'p')},
        {.args = {std::string(IMAGE_NAME_SIZE, 'p')},
         .result = CommandLine::NameTooLong,
         .action = ACTION_NONE,
         .verify = 0,
         .name = ""},
        {.args = {std::string(IMAGE_NAME_SIZE, 'p'), "-x"},
         .result = CommandLine::Unusable,
         .action = ACTION_NONE,
         .verify = 0,
         .name = ""},
        // Y answers every question, and a run nobody watches checks what it wrote.
        {.args = {"-y", "new.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 1,
         .name = "new.rom",
         .answer_yes = 1},
        {.args = {"new.rom", "/Y"},
         .result = CommandLine::Usable,
         .action = ACTION_WRITE,
         .verify = 1,
         .name = "new.rom",
         .answer_yes = 1},
        {.args = {"-yes", "-s", "out.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_SAVE,
         .verify = 1,
         .name = "out.rom",
         .answer_yes = 1},
        {.args = {"-sy", "out.rom"},
         .result = CommandLine::Usable,
         .action = ACTION_SAVE,
         .verify = 0,
         .name = "out.rom",
         .answer_yes = 0},
        {.args = {"-y"}, .result = CommandLine::Unusable, .action = ACTION_NONE, .verify = 0, .name = ""},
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
        // A mark that reading the command line would wipe out: "new.rom" is a usable name and
        // would replace it. The z survives only if the mode is checked before the arguments are
        // read.
        image_name[0] = 'z';
        image_name[1] = '\0';
        const char* argv[] = {"tarnwick", "new.rom", nullptr};
        testing::internal::CaptureStdout();
        // The refusal returns 0, so a caller can tell it from the printed text but not from the
        // exit code.
        EXPECT_EQ(program_main(2, argv), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "TARNWICK can only be executed in real mode.\n");
        EXPECT_STREQ(image_name, "z") << "no argument is looked at";
    }
}

}  // namespace
