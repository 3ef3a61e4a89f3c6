// Option Y as a batch file on a PC whose screen may be dark uses it: no key is typed (an
// empty key script, so any wait for one ends the run with 121), every question answered as
// the option decides, the backup under a name no file holds, the exit code of an
// interactive run, and the speaker telling how it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/chip_rows.h"
#include "tests/support/table.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;
using e2e::bytes_of;

using Env = std::vector<std::pair<std::string, std::string>>;

std::string new_image(bool correct_checksum = true) {
    rombuild::RomLayout layout;
    layout.size_units = 80;
    layout.fill = 0x90;
    layout.banner = "batch image";
    layout.correct_checksum = correct_checksum;
    return bytes_of(rombuild::build_option_rom(layout));
}

// What a save of the card's BIOS writes: the window's bytes, as long as its size byte says.
std::string saved_rom(const std::string& card) { return card.substr(0, uint8_t(card[2]) * 512u); }

// The divisors of the tones the trace recorded, in order.
std::vector<unsigned> tone_divisors(const std::string& trace) {
    std::vector<unsigned> divisors;
    const std::regex tone(R"(tone [0-9.]+ Hz \(divisor (\d+)\))");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), tone); it != std::sregex_iterator(); ++it)
        divisors.push_back(unsigned(std::stoul((*it)[1])));
    return divisors;
}

// The library's alert tune, 523 to 785 Hz less 350, as the timer divides them.
const std::vector<unsigned> ALERT_TUNE = {6896, 5034, 3861, 3428, 2742, 2742, 2742};

std::vector<unsigned> alert_tune_three_times() {
    std::vector<unsigned> tones;
    for (int i = 0; i < 3; ++i) tones.insert(tones.end(), ALERT_TUNE.begin(), ALERT_TUNE.end());
    return tones;
}

enum class Heard { ChipThenDone, ChipThenAlerts, AlertsOnly };

// The tones of a run: one beep once the chip is known, then either two tones that rise or
// the alert tune three times; with no chip, only the alert tunes.
void expect_heard(const std::vector<unsigned>& tones, Heard heard) {
    const std::vector<unsigned> alerts = alert_tune_three_times();
    if (heard == Heard::AlertsOnly) {
        EXPECT_EQ(tones, alerts);
        return;
    }
    ASSERT_FALSE(tones.empty());
    const std::vector<unsigned> after_beep(tones.begin() + 1, tones.end());
    EXPECT_EQ(std::count(ALERT_TUNE.begin(), ALERT_TUNE.end(), tones[0]), 0) << "the beep is no alert note";
    if (heard == Heard::ChipThenAlerts) {
        EXPECT_EQ(after_beep, alerts);
    } else {
        ASSERT_EQ(after_beep.size(), 2u);
        EXPECT_LT(after_beep[1], after_beep[0]) << "the second tone is the higher";
        for (const unsigned d : after_beep) EXPECT_EQ(std::count(ALERT_TUNE.begin(), ALERT_TUNE.end(), d), 0);
    }
}

// A run with option Y in a sandbox holding the card file, new.rom and `files`.
struct UnattendedRun {
    RunResult result;
    std::string card, screens;
    std::vector<unsigned> tones;
};

UnattendedRun run_unattended(const Sandbox& box, const std::vector<std::string>& args, const Env& settings = {}) {
    Env env = settings;
    env.push_back({"TARNWICK_SIM_CARD", box.path("card.bin")});
    env.push_back({"TARNWICK_SIM_KEYS", ""});
    env.push_back({"TARNWICK_SIM_SCREENS", box.path("s.txt")});
    env.push_back({"TARNWICK_SIM_TRACE", box.path("t.txt")});
    std::filesystem::remove(box.path("s.txt"));
    std::filesystem::remove(box.path("t.txt"));
    UnattendedRun run{box.run(args, env), box.read("card.bin"), box.read("s.txt"), {}};
    run.tones = tone_divisors(box.read("t.txt"));
    return run;
}

const char SAVE_ASKED[] = "Do you want to save the VGA bios? (y/n)y";
const char UPDATE_ASKED[] = "Do you really want to update the VGA bios? (y/n)y";

class BatchE2eOnEachChip : public testing::TestWithParam<std::string> {};

// Written, verified and restarted; the card's BIOS saved first, to vga.rom, and by the
// next run to vga1.rom, which leaves the first backup as it was.
TEST_P(BatchE2eOnEachChip, WritesVerifiesAndSavesEachRunsBackupUnderANameOfItsOwn) {
    Sandbox box;
    const std::string old = bytes_of(rombuild::build_demo_chip()), image = new_image();
    box.write("card.bin", old);
    box.write("new.rom", image);
    const auto case_name = [&](const char* backup) { return testing::PrintToString(backup); };
    testing_support::for_each_case({"vga.rom", "vga1.rom"}, case_name, [&](const char* backup) {
        const std::string card_before = box.read("card.bin");
        const UnattendedRun run = run_unattended(box, {"-y", "new.rom"}, {{"TARNWICK_SIM_CHIP", GetParam()}});
        EXPECT_EQ(run.result.exit_code, 0) << run.result.err << run.screens;
        EXPECT_EQ(run.card.substr(0, image.size()), image);
        EXPECT_EQ(run.card.substr(image.size()), old.substr(image.size()));
        EXPECT_EQ(box.read(backup), saved_rom(card_before));
        for (const std::string& line : {std::string(SAVE_ASKED), "Saving BIOS image to file " + std::string(backup) +
                                                                     "... Succeed",
                                       std::string(UPDATE_ASKED)})
            EXPECT_NE(run.screens.find(line), std::string::npos) << line << "\n" << run.screens;
        expect_heard(run.tones, Heard::ChipThenDone);
    });
    EXPECT_EQ(box.read("vga.rom"), saved_rom(old)) << "the first backup kept";
    EXPECT_FALSE(std::filesystem::exists(box.path("vga2.rom")));
}

std::vector<std::string> flash_chip_names() {
    std::vector<std::string> names;
    for (const sim::ChipRow& row : testing_support::flash_chip_rows()) names.push_back(row.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Chips, BatchE2eOnEachChip, testing::ValuesIn(flash_chip_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Runs that do not end well: the exit code an interactive run gives, what the card holds
// then, and which files the run left.
struct FailCase {
    std::string title;
    Env env;
    std::vector<std::string> args;
    std::string image;                      // as new.rom; none when empty
    std::vector<std::string> files_before;  // each holding "mine"
    int exit_code;
    bool card_untouched;  // else: the write was undone, the previous BIOS back in the card
    std::vector<std::string> backups;       // each holding the card's saved BIOS afterwards
    std::vector<std::string> shown;
    Heard heard;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.title; }

class BatchE2eFails : public testing::TestWithParam<FailCase> {};

TEST_P(BatchE2eFails, EndsWithTheInteractiveCodeAndNoKeyWait) {
    const FailCase& c = GetParam();
    Sandbox box;
    const std::string old = bytes_of(rombuild::build_demo_chip());
    box.write("card.bin", old);
    if (!c.image.empty()) box.write("new.rom", c.image);
    for (const std::string& name : c.files_before) box.write(name, "mine");
    const UnattendedRun run = run_unattended(box, c.args, c.env);
    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.err << run.screens;
    EXPECT_EQ(run.card == old, true) << (c.card_untouched ? "the card was written" : "the previous BIOS is not back");
    for (const std::string& name : c.files_before) EXPECT_EQ(box.read(name), "mine") << name;
    for (const std::string& name : c.backups) EXPECT_EQ(box.read(name), saved_rom(old)) << name;
    for (const char* name : {"vga.rom", "vga1.rom"}) {
        const bool listed = std::count(c.files_before.begin(), c.files_before.end(), name) ||
                            std::count(c.backups.begin(), c.backups.end(), name);
        if (!listed) {
            EXPECT_FALSE(std::filesystem::exists(box.path(name))) << name;
        }
    }
    for (const std::string& line : c.shown) EXPECT_NE(run.screens.find(line), std::string::npos) << line << "\n" << run.screens;
    expect_heard(run.tones, c.heard);
}

std::vector<std::string> all_backup_names() {
    std::vector<std::string> names{"vga.rom"};
    for (int i = 1; i <= 9; ++i) names.push_back("vga" + std::to_string(i) + ".rom");
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BatchE2eFails,
    testing::Values(
        // A check that would ask "Write it anyway?" is answered n: nothing saved or written.
        FailCase{.title = "check_failed_nothing_written",
                 .env = {},
                 .args = {"-y", "new.rom"},
                 .image = new_image(false),
                 .files_before = {},
                 .exit_code = 10,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        // The page with the weak byte reads back wrong; the previous BIOS is written back.
        FailCase{.title = "weak_byte_the_previous_bios_written_back",
                 .env = {{"TARNWICK_SIM_FAULT", "weak:0x9000"}},
                 .args = {"/Y", "new.rom"},
                 .image = new_image(),
                 .files_before = {},
                 .exit_code = 5,
                 .card_untouched = false,
                 .backups = {"vga.rom"},
                 .shown = {"Write the previous BIOS back? (y/n)y", "Previous BIOS written back."},
                 .heard = Heard::ChipThenAlerts},
        FailCase{.title = "every_backup_name_taken_nothing_written",
                 .env = {},
                 .args = {"-y", "new.rom"},
                 .image = new_image(),
                 .files_before = all_backup_names(),
                 .exit_code = 8,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        // The free name is the first one free, not one after the last taken.
        FailCase{.title = "backup_into_the_first_free_name",
                 .env = {{"TARNWICK_SIM_FAULT", "weak:0x9000"}},
                 .args = {"-y", "new.rom"},
                 .image = new_image(),
                 .files_before = {"vga.rom", "vga2.rom"},
                 .exit_code = 5,
                 .card_untouched = false,
                 .backups = {"vga1.rom"},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        FailCase{.title = "save_over_a_file_there_is_refused",
                 .env = {},
                 .args = {"-y", "-s", "vga.rom"},
                 .image = "",
                 .files_before = {"vga.rom"},
                 .exit_code = 8,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        FailCase{.title = "image_missing",
                 .env = {},
                 .args = {"-y", "new.rom"},
                 .image = "",
                 .files_before = {},
                 .exit_code = 2,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        FailCase{.title = "image_without_signature",
                 .env = {},
                 .args = {"-y", "new.rom"},
                 .image = std::string("\x00\x00\x01", 3) + std::string(509, 'A'),
                 .files_before = {},
                 .exit_code = 4,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::ChipThenAlerts},
        FailCase{.title = "no_chip",
                 .env = {{"TARNWICK_SIM_CHIP", "rom"}},
                 .args = {"-y", "new.rom"},
                 .image = new_image(),
                 .files_before = {},
                 .exit_code = 7,
                 .card_untouched = true,
                 .backups = {},
                 .shown = {},
                 .heard = Heard::AlertsOnly}),
    [](const testing::TestParamInfo<FailCase>& info) { return info.param.title; });

TEST(BatchE2eSaveTest, SavesUnattendedIntoANewFile) {
    Sandbox box;
    const std::string old = bytes_of(rombuild::build_demo_chip());
    box.write("card.bin", old);
    const UnattendedRun run = run_unattended(box, {"-s", "-y", "out.rom"});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(box.read("out.rom"), saved_rom(old));
    expect_heard(run.tones, Heard::ChipThenDone);
}

// An ISA card rescued with a monochrome card as the display: the program draws at B000 in
// mode 7 and writes the chip at C000, whose image no longer starts with 55 AA.
TEST(BatchE2eMonochromeTest, WritesAndVerifiesACardWhoseImageIsBroken) {
    Sandbox box;
    std::string broken = bytes_of(rombuild::build_demo_chip());
    broken[0] = '\0';
    broken[1] = '\0';
    box.write("card.bin", broken);
    const std::string image = new_image();
    box.write("new.rom", image);
    const UnattendedRun run = run_unattended(box, {"/y", "new.rom"}, {{"TARNWICK_SIM_VIDEO_MODE", "7"}});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err << run.screens;
    EXPECT_EQ(run.card.substr(0, image.size()), image);
    EXPECT_EQ(box.read("vga.rom"), saved_rom(broken));
    expect_heard(run.tones, Heard::ChipThenDone);
}

// Without Y the speaker stays silent, as before.
TEST(BatchE2eInteractiveTest, AnInteractiveRunSoundsNoSignal) {
    Sandbox box;
    box.write("card.bin", bytes_of(rombuild::build_demo_chip()));
    box.write("new.rom", new_image());
    const RunResult r = box.run({"-v", "new.rom"}, {{"TARNWICK_SIM_CARD", box.path("card.bin")},
                                                    {"TARNWICK_SIM_KEYS", "nyx"},
                                                    {"TARNWICK_SIM_TRACE", box.path("t.txt")}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(tone_divisors(box.read("t.txt")).empty());
}

}  // namespace
