// The whole job as a user runs it, headless: identification, the main screen, loading,
// the questions, programming, verification and saving, on each simulated chip, with the
// screens, files, card contents and exit code checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/table.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;
using e2e::bytes_of;

const std::string CARD = ".local/state/tarnwick/card.bin";

// Where two byte strings first differ, for a readable failure; "equal" when they do not.
std::string first_difference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) {
            char text[64];
            std::snprintf(text, sizeof text, "differ at offset 0x%zx", i);
            return text;
        }
    return a.size() == b.size() ? "equal" : "lengths differ";
}

// A valid image unlike the default card's BIOS, so that programming shows in the card.
std::string new_image(uint8_t units = 80) {
    rombuild::RomLayout layout;
    layout.size_units = units;
    layout.fill = 0x90;
    layout.banner = "new image";
    return bytes_of(rombuild::build_option_rom(layout));
}

std::string with_size_byte(std::string image, uint8_t units) {
    image[2] = char(units);
    return image;
}

struct Case {
    std::string title;
    std::vector<std::pair<std::string, std::string>> env;  // TARNWICK_SIM_* besides keys and screens
    std::vector<std::string> args;
    std::string image;       // written as new.rom unless empty
    std::string keys;
    int exit_code;
    std::vector<std::string> screen_lines;  // each must appear in the screen log
    enum class Card { Untouched, HoldsImage } card;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }

class UpdateE2eTest : public testing::TestWithParam<Case> {};

TEST_P(UpdateE2eTest, Runs) {
    const Case& c = GetParam();
    Sandbox box;
    const std::string original_card = bytes_of(rombuild::build_demo_chip());
    if (!c.image.empty()) box.write("new.rom", c.image);
    auto env = c.env;
    env.push_back({"TARNWICK_SIM_KEYS", c.keys});
    env.push_back({"TARNWICK_SIM_SCREENS", box.path("screens.txt")});
    const RunResult r = box.run(c.args, env);
    const std::string screens = box.read("screens.txt");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err << screens;
    for (const std::string& line : c.screen_lines) EXPECT_NE(screens.find(line), std::string::npos) << line << "\n" << screens;
    const std::string card = box.read(CARD);
    ASSERT_EQ(card.size(), 131072u);
    if (c.card == Case::Card::Untouched) {
        EXPECT_EQ(first_difference(card, original_card), "equal") << "the chip was written";
    } else {
        EXPECT_EQ(first_difference(card.substr(0, c.image.size()), c.image), "equal");
        EXPECT_EQ(first_difference(card.substr(c.image.size()), original_card.substr(c.image.size())), "equal")
            << "beyond the image";
    }
}

const std::string WRITE_OK = "Programming VGA BIOS completed.";
const std::string VERIFY_OK = "Verifing completed.";

INSTANTIATE_TEST_SUITE_P(
    Chips, UpdateE2eTest,
    testing::Values(
        Case{.title = "sst_write_verify",
             .env = {{"TARNWICK_SIM_CHIP", "sst29ee010"}},
             .args = {"-v", "new.rom"},
             .image = new_image(),
             .keys = "nyx",
             .exit_code = 0,
             .screen_lines = {"Flash Type: SST 29EE010", "File load ok! Checksum:", WRITE_OK, VERIFY_OK,
                              "Press any key to exit!"},
             .card = Case::Card::HoldsImage},
        Case{.title = "winbond_through_the_six_write_entry",
             .env = {{"TARNWICK_SIM_CHIP", "w29ee011"}},
             .args = {"/V", "new.rom"},
             .image = new_image(),
             .keys = "nyx",
             .exit_code = 0,
             .screen_lines = {"Flash Type: Winbond 29EE011", VERIFY_OK},
             .card = Case::Card::HoldsImage},
        Case{.title = "atmel_write_verify",
             .env = {{"TARNWICK_SIM_CHIP", "at29c010a"}},
             .args = {"new.rom", "-v"},
             .image = new_image(),
             .keys = "nyx",
             .exit_code = 0,
             .screen_lines = {"Flash Type: ATMEL AT29C010A", VERIFY_OK},
             .card = Case::Card::HoldsImage},
        Case{.title = "image_of_97_units",
             .env = {},
             .args = {"-v", "new.rom"},
             .image = new_image(97),
             .keys = "nyx",
             .exit_code = 0,
             .screen_lines = {VERIFY_OK},
             .card = Case::Card::HoldsImage},
        // The whole 64 KB window: the last page at FF80, the last progress line ffff.
        Case{.title = "largest_image_fills_the_window",
             .env = {},
             .args = {"-v", "new.rom"},
             .image = new_image(128),
             .keys = "nyx",
             .exit_code = 0,
             .screen_lines = {"File load ok!", "Verifing at: ffff", VERIFY_OK},
             .card = Case::Card::HoldsImage},
        Case{.title = "size_byte_0",
             .env = {},
             .args = {"new.rom"},
             .image = with_size_byte(new_image(), 0),
             .keys = "x",
             .exit_code = 3,
             .screen_lines = {"File size error!"},
             .card = Case::Card::Untouched},
        Case{.title = "size_byte_129_beyond_the_window",
             .env = {},
             .args = {"new.rom"},
             .image = new_image(129),
             .keys = "x",
             .exit_code = 3,
             .screen_lines = {"File size error!"},
             .card = Case::Card::Untouched},
        Case{.title = "longer_than_the_window",
             .env = {},
             .args = {"new.rom"},
             .image = new_image(128) + "\x90",
             .keys = "x",
             .exit_code = 3,
             .screen_lines = {"File size error!"},
             .card = Case::Card::Untouched},
        Case{.title = "rom_chip_is_unknown",
             .env = {{"TARNWICK_SIM_CHIP", "rom"}},
             .args = {"new.rom"},
             .image = new_image(),
             .keys = "x",
             .exit_code = 7,
             .screen_lines = {"Flash Type: unknown", "Flash rom doesn't exist!", "Press any key to exit!"},
             .card = Case::Card::Untouched},
        // The PC copied the card's BIOS into RAM: the commands never reach the chip, or its
        // answers never come back; the user is told what to change.
        Case{.title = "shadow_readwrite_is_named",
             .env = {{"TARNWICK_SIM_SHADOW", "readwrite"}},
             .args = {"new.rom"},
             .image = new_image(),
             .keys = "x",
             .exit_code = 7,
             .screen_lines = {"Flash Type: unknown", "Flash rom doesn't exist!", "C000 may be a shadow copy in RAM: turn video BIOS",
                              "shadowing off in the BIOS setup and try again.", "Press any key to exit!"},
             .card = Case::Card::Untouched},
        Case{.title = "shadow_read_is_named",
             .env = {{"TARNWICK_SIM_SHADOW", "read"}},
             .args = {"-v", "new.rom"},
             .image = new_image(),
             .keys = "x",
             .exit_code = 7,
             .screen_lines = {"Flash Type: unknown", "Flash rom doesn't exist!", "C000 may be a shadow copy in RAM: turn video BIOS",
                              "shadowing off in the BIOS setup and try again."},
             .card = Case::Card::Untouched},
        Case{.title = "update_declined",
             .env = {},
             .args = {"new.rom"},
             .image = new_image(),
             .keys = "nnx",
             .exit_code = 0,
             .screen_lines = {"(y/n)n", "Do you really want to update the VGA bios? (y/n)n"},
             .card = Case::Card::Untouched},
        Case{.title = "image_missing",
             .env = {},
             .args = {"new.rom"},
             .image = "",
             .keys = "x",
             .exit_code = 2,
             .screen_lines = {"new.rom not found!"},
             .card = Case::Card::Untouched},
        Case{.title = "size_error",
             .env = {},
             .args = {"new.rom"},
             .image = new_image().substr(0, 1000),
             .keys = "x",
             .exit_code = 3,
             .screen_lines = {"File size error!"},
             .card = Case::Card::Untouched},
        Case{.title = "no_signature",
             .env = {},
             .args = {"new.rom"},
             .image = std::string("\x00\x00\x01", 3) + std::string(509, 'A'),
             .keys = "x",
             .exit_code = 4,
             .screen_lines = {"Not a valid BIOS file!"},
             .card = Case::Card::Untouched},
        Case{.title = "load_buffer_does_not_fit",
             .env = {{"TARNWICK_SIM_FAR_HEAP", "20000"}},
             .args = {"new.rom"},
             .image = new_image(),
             .keys = "x",
             .exit_code = 6,
             .screen_lines = {"Not enough memory!"},
             .card = Case::Card::Untouched},
        Case{.title = "screen_copy_does_not_fit",
             .env = {{"TARNWICK_SIM_FAR_HEAP", "1000"}},
             .args = {"new.rom"},
             .image = new_image(),
             .keys = "x",
             .exit_code = 1,
             .screen_lines = {},
             .card = Case::Card::Untouched}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.title; });

// Under a writable shadow the identification's command bytes land in the running BIOS's
// code at 5555 and 2AAA; the program puts each back before it goes on.
TEST(UpdateE2eShadowTest, TheCommandBytesAreTakenOutOfTheBiosCopyAgain) {
    Sandbox box;
    box.write("new.rom", new_image());
    const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_SHADOW", "readwrite"},
                                              {"TARNWICK_SIM_KEYS", "x"},
                                              {"TARNWICK_SIM_TRACE", box.path("trace.txt")}});
    EXPECT_EQ(r.exit_code, 7) << r.err;
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    const std::string trace = box.read("trace.txt");
    const auto case_name = [&](const unsigned address) { return testing::PrintToString(address); };
    testing_support::for_each_case({0x5555u, 0x2AAAu}, case_name, [&](const unsigned address) {
        char first[64], restore[64];
        std::snprintf(first, sizeof first, "shadow write %04X <- ", address);
        std::snprintf(restore, sizeof restore, "shadow write %04X <- %02X ", address, unsigned(uint8_t(chip[address])));
        EXPECT_NE(trace.find(first), std::string::npos) << trace;
        const size_t last = trace.rfind(first);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(trace.compare(last, std::strlen(restore), restore), 0) << "the last write puts the BIOS byte back\n"
                                                                         << trace;
    });
    EXPECT_EQ(first_difference(box.read(CARD), chip), "equal") << "the card saw nothing";
}

// The power fails while page 40 is written; the next run of the same image on the same
// card writes every page again and verifies.
TEST(UpdateE2ePowerCutTest, TheNextRunRewritesTheHalfWrittenCard) {
    Sandbox box;
    const std::string image = new_image();
    box.write("new.rom", image);
    const std::string old_card = bytes_of(rombuild::build_demo_chip());
    const RunResult cut = box.run({"new.rom"}, {{"TARNWICK_SIM_FAULT", "power-cut:40"}, {"TARNWICK_SIM_KEYS", "ny"}});
    EXPECT_EQ(cut.exit_code, 123) << cut.out << cut.err;
    EXPECT_NE(cut.err.find("power cut during the internal write of page 40 (chip 01400-0147F)"), std::string::npos)
        << cut.err;
    const std::string card = box.read(CARD);
    ASSERT_EQ(card.size(), 131072u);
    constexpr size_t PAGE = 40 * 128;
    EXPECT_EQ(first_difference(card.substr(0, PAGE), image.substr(0, PAGE)), "equal") << "the pages before it new";
    EXPECT_NE(card.substr(PAGE, 128), image.substr(PAGE, 128)) << "that page not new";
    EXPECT_NE(card.substr(PAGE, 128), old_card.substr(PAGE, 128)) << "nor old";
    EXPECT_EQ(first_difference(card.substr(PAGE + 128), old_card.substr(PAGE + 128)), "equal") << "the later pages old";

    const RunResult again = box.run({"-v", "new.rom"}, {{"TARNWICK_SIM_KEYS", "nyx"},
                                                        {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(again.exit_code, 0) << again.err << box.read("s.txt");
    EXPECT_NE(box.read("s.txt").find(VERIFY_OK), std::string::npos) << box.read("s.txt");
    const std::string rewritten = box.read(CARD);
    EXPECT_EQ(first_difference(rewritten.substr(0, image.size()), image), "equal");
    EXPECT_EQ(first_difference(rewritten.substr(image.size()), old_card.substr(image.size())), "equal");
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A write that fails on a page: what the screen says, how far the chip was written, whether
// the BIOS in it was started, and what the card holds at the end.
struct FailedWriteCase {
    std::string title;
    std::vector<std::pair<std::string, std::string>> env;
    std::string card_state;  // the card's state file, when not as shipped
    std::vector<std::string> args;
    std::string keys;
    int exit_code;
    std::vector<std::string> shown, not_shown;
    int page_loads;  // -1: not counted (a stuck chip loads nothing)
    int far_calls;
    // From the new image and the card's old bytes.
    std::function<std::string(const std::string& image, const std::string& old)> card;
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.title; }

class UpdateE2eFailedWriteTest : public testing::TestWithParam<FailedWriteCase> {};

TEST_P(UpdateE2eFailedWriteTest, Runs) {
    const FailedWriteCase& c = GetParam();
    Sandbox box;
    const std::string image = new_image();
    box.write("new.rom", image);
    const std::string old = bytes_of(rombuild::build_demo_chip());
    box.write("card.bin", old);
    if (!c.card_state.empty()) box.write("card.bin.state", c.card_state);
    auto env = c.env;
    env.push_back({"TARNWICK_SIM_CARD", box.path("card.bin")});
    env.push_back({"TARNWICK_SIM_KEYS", c.keys});
    env.push_back({"TARNWICK_SIM_SCREENS", box.path("s.txt")});
    env.push_back({"TARNWICK_SIM_TRACE", box.path("t.txt")});
    const RunResult r = box.run(c.args, env);
    const std::string screens = box.read("s.txt"), trace = box.read("t.txt");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err << screens;
    for (const std::string& line : c.shown) EXPECT_NE(screens.find(line), std::string::npos) << line << "\n" << screens;
    for (const std::string& line : c.not_shown) EXPECT_EQ(screens.find(line), std::string::npos) << line << "\n" << screens;
    if (c.page_loads >= 0) {
        EXPECT_EQ(count_of(trace, "flash page-load page"), c.page_loads) << trace.substr(0, 2000);
    }
    EXPECT_EQ(count_of(trace, "far-call C000:0003"), c.far_calls);
    EXPECT_EQ(first_difference(box.read("card.bin"), c.card(image, old)), "equal");
}

std::string card_untouched(const std::string&, const std::string& old) { return old; }

// The image's pages before `offset`'s and that page with FF at `offset`, the old bytes after.
std::function<std::string(const std::string&, const std::string&)> written_to_weak(uint32_t offset) {
    return [offset](const std::string& image, const std::string& old) {
        const uint32_t end = (offset / 128 + 1) * 128;
        std::string card = image.substr(0, end) + old.substr(end);
        card[offset] = '\xFF';
        return card;
    };
}

const std::string PAGE_FAILED_AT_9000 = "Verify error at: 9000";
const std::string OFFER = "Write the previous BIOS back? (y/n)";
const std::string WRITING_BACK = "Writing the previous BIOS back...";
const std::string WRITTEN_BACK = "Previous BIOS written back.";
// A card left with a BIOS that is not whole (its two lines in the work window).
const std::string INCOMPLETE = "The card's BIOS is incomplete:";
const std::string MAY_HANG = "the PC may hang when the program ends.";
// The demo card's bytes from 0x8000 on are erased (FF): a weak byte there takes the
// previous BIOS's byte, and 0x9000 lies inside the 80-unit image. The byte at 0x1234 is 00.
constexpr uint32_t WEAK_IN_ERASED = 0x9000;
const std::pair<std::string, std::string> WEAK_9000 = {"TARNWICK_SIM_FAULT", "weak:0x9000"};
const std::pair<std::string, std::string> WEAK_0010 = {"TARNWICK_SIM_FAULT", "weak:0x0010"};
const std::pair<std::string, std::string> WEAK_9FF0 = {"TARNWICK_SIM_FAULT", "weak:0x9ff0"};
constexpr int IMAGE_PAGES = 80 * 512 / 128;
const std::pair<std::string, std::string> STUCK = {"TARNWICK_SIM_FAULT", "stuck-write"};
const std::pair<std::string, std::string> ATMEL = {"TARNWICK_SIM_CHIP", "at29c010a"};
const char BOOT_BLOCK_LOCKED[] = "sdp=on\nboot-blocks-locked=low\n";
constexpr int PAGES_TO_9000 = 0x9000 / 128 + 1;

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateE2eFailedWriteTest,
    testing::Values(
        FailedWriteCase{.title = "weak_byte_stops_the_write_without_v",
                        .env = {WEAK_9000},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nynx",
                        .exit_code = 5,
                        .shown = {PAGE_FAILED_AT_9000, OFFER + "n", INCOMPLETE, MAY_HANG, "Press any key to exit!"},
                        .not_shown = {WRITE_OK, WRITING_BACK},
                        .page_loads = PAGES_TO_9000,
                        .far_calls = 0,
                        .card = written_to_weak(WEAK_IN_ERASED)},
        FailedWriteCase{.title = "weak_byte_found_before_the_restart_with_v",
                        .env = {WEAK_9000},
                        .card_state = "",
                        .args = {"-v", "new.rom"},
                        .keys = "nynx",
                        .exit_code = 5,
                        .shown = {PAGE_FAILED_AT_9000},
                        .not_shown = {WRITE_OK, "Verifing"},
                        .page_loads = PAGES_TO_9000,
                        .far_calls = 0,
                        .card = written_to_weak(WEAK_IN_ERASED)},
        FailedWriteCase{.title = "weak_byte_the_previous_bios_written_back",
                        .env = {WEAK_9000},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 5,
                        .shown = {PAGE_FAILED_AT_9000, OFFER + "y", WRITING_BACK, WRITTEN_BACK},
                        .not_shown = {WRITE_OK, INCOMPLETE},
                        .page_loads = 2 * PAGES_TO_9000,
                        .far_calls = 1,
                        .card = card_untouched},
        FailedWriteCase{.title = "weak_byte_the_writing_back_fails_on_it_too",
                        .env = {{"TARNWICK_SIM_FAULT", "weak:0x1234"}},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 1234", WRITING_BACK, "Writing back failed at: 1234", INCOMPLETE,
                                  MAY_HANG},
                        .not_shown = {WRITTEN_BACK, WRITE_OK},
                        .page_loads = 2 * (0x1234 / 128 + 1),
                        .far_calls = 0,
                        .card = [](const std::string&, const std::string& old) {
                            std::string card = old;
                            card[0x1234] = '\xFF';
                            return card;
                        }},
        // The first page: the previous BIOS's byte there is 00, which the weak cell cannot
        // take back either, so the way back fails on it; declined, the card keeps the one
        // new page.
        FailedWriteCase{.title = "weak_byte_on_the_first_page_the_way_back_declined",
                        .env = {WEAK_0010},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nynx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 0010", OFFER + "n", INCOMPLETE, MAY_HANG},
                        .not_shown = {WRITE_OK, WRITING_BACK},
                        .page_loads = 1,
                        .far_calls = 0,
                        .card = written_to_weak(0x0010)},
        FailedWriteCase{.title = "weak_byte_on_the_first_page_the_way_back_fails",
                        .env = {WEAK_0010},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 0010", WRITING_BACK, "Writing back failed at: 0010", INCOMPLETE},
                        .not_shown = {WRITTEN_BACK, WRITE_OK},
                        .page_loads = 2,
                        .far_calls = 0,
                        .card = [](const std::string&, const std::string& old) {
                            std::string card = old;
                            card[0x0010] = '\xFF';
                            return card;
                        }},
        // The last page of the 80-unit image, in the demo card's erased half: written back
        // whole and restarted, or left with every page new but its weak byte.
        FailedWriteCase{.title = "weak_byte_on_the_last_page_the_way_back_declined",
                        .env = {WEAK_9FF0},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nynx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 9ff0", OFFER + "n", INCOMPLETE, MAY_HANG},
                        .not_shown = {WRITE_OK, WRITING_BACK},
                        .page_loads = IMAGE_PAGES,
                        .far_calls = 0,
                        .card = written_to_weak(0x9FF0)},
        FailedWriteCase{.title = "weak_byte_on_the_last_page_the_previous_bios_written_back",
                        .env = {WEAK_9FF0},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 9ff0", WRITING_BACK, WRITTEN_BACK},
                        .not_shown = {WRITE_OK, INCOMPLETE},
                        .page_loads = 2 * IMAGE_PAGES,
                        .far_calls = 1,
                        .card = card_untouched},
        // The power fails during page 40's internal write: the run ends there (123), the
        // card holding the pages before it new, that page half written, the rest old.
        FailedWriteCase{.title = "power_cut_during_a_page",
                        .env = {{"TARNWICK_SIM_FAULT", "power-cut:40"}},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "ny",
                        .exit_code = 123,
                        .shown = {"Don't turn off the power"},
                        .not_shown = {WRITE_OK},
                        .page_loads = -1,
                        .far_calls = 0,
                        .card = [](const std::string& image, const std::string& old) {
                            constexpr uint32_t page = 40 * 128;
                            return image.substr(0, page + 64) + std::string(64, '\xFF') + old.substr(page + 128);
                        }},
        // The chip kept every byte: the BIOS that runs is the previous one, whole.
        FailedWriteCase{.title = "atmel_locked_boot_block_keeps_its_old_bytes",
                        .env = {ATMEL},
                        .card_state = BOOT_BLOCK_LOCKED,
                        .args = {"new.rom"},
                        .keys = "nynx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 0002", OFFER + "n"},
                        .not_shown = {WRITE_OK, INCOMPLETE},
                        .page_loads = 1,
                        .far_calls = 0,
                        .card = card_untouched},
        FailedWriteCase{.title = "atmel_locked_boot_block_written_back",
                        .env = {ATMEL},
                        .card_state = BOOT_BLOCK_LOCKED,
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 5,
                        .shown = {"Verify error at: 0002", WRITTEN_BACK},
                        .not_shown = {WRITE_OK},
                        .page_loads = 2,
                        .far_calls = 1,
                        .card = card_untouched},
        FailedWriteCase{.title = "stuck_write_times_out_and_returns",
                        .env = {STUCK},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nynx",
                        .exit_code = 9,
                        .shown = {"Writing time out!", OFFER + "n", INCOMPLETE, MAY_HANG, "Press any key to exit!"},
                        .not_shown = {WRITE_OK},
                        .page_loads = -1,
                        .far_calls = 0,
                        .card = card_untouched},
        // The chip never ends its write: the first page written back times out in its turn.
        FailedWriteCase{.title = "stuck_write_the_writing_back_times_out_too",
                        .env = {STUCK},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "nyyx",
                        .exit_code = 9,
                        .shown = {"Writing time out!", WRITING_BACK, "Writing back failed at: 0000", INCOMPLETE},
                        .not_shown = {WRITTEN_BACK},
                        .page_loads = -1,
                        .far_calls = 0,
                        .card = card_untouched},
        // Room for the screen copy, not for the copy of the previous BIOS: without a way
        // back nothing is written, whether or not a page would have failed.
        FailedWriteCase{.title = "no_room_for_the_previous_bios_nothing_written",
                        .env = {WEAK_9000, {"TARNWICK_SIM_FAR_HEAP", "85536"}},
                        .card_state = "",
                        .args = {"new.rom"},
                        .keys = "ny",
                        .exit_code = 1,
                        .shown = {"Do you really want to update the VGA bios? (y/n)"},
                        .not_shown = {"Don't turn off the power", OFFER},
                        .page_loads = 0,
                        .far_calls = 0,
                        .card = card_untouched},
        FailedWriteCase{.title = "no_room_for_the_previous_bios_nothing_written_with_v",
                        .env = {{"TARNWICK_SIM_FAR_HEAP", "85536"}},
                        .card_state = "",
                        .args = {"-v", "new.rom"},
                        .keys = "ny",
                        .exit_code = 1,
                        .shown = {"Do you really want to update the VGA bios? (y/n)"},
                        .not_shown = {"Don't turn off the power", WRITE_OK},
                        .page_loads = 0,
                        .far_calls = 0,
                        .card = card_untouched},
        // Room for the load buffer and the windows, not for the screen copy around the
        // restart: found before the first page.
        FailedWriteCase{.title = "no_room_for_the_screen_copy_nothing_written",
                        .env = {{"TARNWICK_SIM_FAR_HEAP", "73536"}},
                        .card_state = "",
                        .args = {"-v", "new.rom"},
                        .keys = "ny",
                        .exit_code = 1,
                        .shown = {"Do you really want to update the VGA bios? (y/n)"},
                        .not_shown = {"Don't turn off the power"},
                        .page_loads = 0,
                        .far_calls = 0,
                        .card = card_untouched}),
    [](const testing::TestParamInfo<FailedWriteCase>& info) { return info.param.title; });

// The far heap holds the 65,536-byte image buffer, the screen saved at take-over and the
// areas under the windows, then the screen copy for the restart: with up to 76,351 bytes
// that copy does not fit. From 76,352 it does, and the copy of the bytes the 80-unit image
// overwrites (40,960, and DOS's 16-byte block header) does not up to 117,327.
TEST(UpdateE2eFailedWriteTest, NoRoomForTheScreenOrTheBiosCopySaysSoBeforeAnythingIsWritten) {
    const auto case_name = [&](const char* heap) { return testing::PrintToString(heap); };
    testing_support::for_each_case({"72336", "76351", "76352", "117327"}, case_name, [&](const char* heap) {
        Sandbox box;
        box.write("new.rom", new_image());
        const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_FAR_HEAP", heap}, {"TARNWICK_SIM_KEYS", "ny"}});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Memory not enough !");
        EXPECT_EQ(first_difference(box.read(CARD), bytes_of(rombuild::build_demo_chip())), "equal");
    });
}

TEST(UpdateE2eSaveTest, SaveWritesTheRomsOwnLength) {
    Sandbox box;
    const RunResult r = box.run({"-s", "out.rom"}, {{"TARNWICK_SIM_KEYS", "x"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(box.read("s.txt").find("Saving BIOS image to file out.rom... Succeed"), std::string::npos);
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    EXPECT_EQ(first_difference(box.read("out.rom"), chip.substr(0, uint8_t(chip[2]) * 512u)), "equal");
}

// A card whose BIOS fills the window: its backup is the whole 64 KB, and the write action
// takes that backup back.
TEST(UpdateE2eSaveTest, ABackupOfTheWholeWindowCanBeWrittenBack) {
    Sandbox box;
    const std::string bios = new_image(128);
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    box.write("card.bin", bios + chip.substr(bios.size()));
    const std::pair<std::string, std::string> card = {"TARNWICK_SIM_CARD", box.path("card.bin")};
    const RunResult saved = box.run({"-s", "full.rom"}, {card, {"TARNWICK_SIM_KEYS", "x"}});
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(first_difference(box.read("full.rom"), bios), "equal");

    box.write("card.bin", chip);
    const RunResult written = box.run(
        {"-v", "full.rom"}, {card, {"TARNWICK_SIM_KEYS", "nyx"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(written.exit_code, 0) << written.err << box.read("s.txt");
    EXPECT_NE(box.read("s.txt").find(VERIFY_OK), std::string::npos) << box.read("s.txt");
    EXPECT_EQ(first_difference(box.read("card.bin"), bios + chip.substr(bios.size())), "equal");
}

TEST(UpdateE2eSaveTest, ExistingFileKeptWhenOverwriteDeclined) {
    Sandbox box;
    box.write("out.rom", "keep me");
    const RunResult r = box.run({"-s", "out.rom"}, {{"TARNWICK_SIM_KEYS", "qNx"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(box.read("out.rom"), "keep me");
    EXPECT_NE(box.read("s.txt").find("out.rom already exist, overwrite it ? (y/n)N"), std::string::npos);
}

TEST(UpdateE2eSaveTest, UnwritableFileIsExit8AndLeavesNothing) {
    Sandbox box;
    const RunResult r =
        box.run({"-s", "missing-dir/out.rom"}, {{"TARNWICK_SIM_KEYS", "x"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_NE(box.read("s.txt").find("Cannot create missing-dir/out.rom!"), std::string::npos);
    EXPECT_EQ(box.read("s.txt").find("Succeed"), std::string::npos);
}

TEST(UpdateE2eBackupTest, BackupIntoAnExistingVgaRomAsksToOverwrite) {
    Sandbox box;
    box.write("new.rom", new_image());
    box.write("vga.rom", "old backup");
    const RunResult r = box.run({"new.rom"}, {{"TARNWICK_SIM_KEYS", "yyyx"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
    EXPECT_EQ(r.exit_code, 0);
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    EXPECT_EQ(first_difference(box.read("vga.rom"), chip.substr(0, 32768)), "equal") << "the backup is the card's old BIOS";
    EXPECT_NE(box.read("s.txt").find("vga.rom already exist, overwrite it ? (y/n)y"), std::string::npos);
    EXPECT_EQ(first_difference(box.read(CARD).substr(0, 40960), new_image()), "equal");
}

TEST(UpdateE2eBackupTest, ImageNamedVgaRomIsStillTheOneProgrammed) {
    Sandbox box;
    box.write("vga.rom", new_image());
    const RunResult r = box.run({"-v", "vga.rom"}, {{"TARNWICK_SIM_KEYS", "yyyx"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(first_difference(box.read(CARD).substr(0, 40960), new_image()), "equal")
        << "the loaded image, not the new backup";
    EXPECT_EQ(box.read("vga.rom").size(), 32768u) << "the file now holds the old BIOS";
}

}  // namespace

namespace {

// Programming the 80-unit image on the SST part in typical timing takes about 1.8 s of
// virtual time after the confirming y, and the verification that follows about 0.6 s: a
// key 2 s after the y comes during it, a key 0.5 s after it while the pages are written.
// The chip and timing are fixed here, since the keys' times depend on them.
struct VerifyKeyCase {
    std::string keys;
    bool completed;
};

std::string describe(const VerifyKeyCase& c) { return c.keys; }

TEST(UpdateE2eVerifyKeysTest, EscDuringTheVerificationStopsItSayingSoKeysBeforeItAndOtherKeysDoNot) {
    const VerifyKeyCase cases[] = {
        {"ny<Delay:2000><Esc>x", false}, {"ny<Delay:2000>qx", true}, {"ny<Delay:500><Esc>x", true}};
    testing_support::for_each_case(cases, [](const VerifyKeyCase& c) {
        Sandbox box;
        box.write("new.rom", new_image());
        const RunResult r =
            box.run({"-v", "new.rom"}, {{"TARNWICK_SIM_CHIP", "sst29ee010"},
                                        {"TARNWICK_SIM_TIMING", "typical"},
                                        {"TARNWICK_SIM_KEYS", c.keys},
                                        {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
        const std::string screens = box.read("s.txt");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The progress line ends in a carriage return: what follows writes over it.
        EXPECT_NE(screens.find("Programming VGA BIOS completed."), std::string::npos);
        EXPECT_EQ(screens.find("Verifing completed.") != std::string::npos, c.completed) << screens;
        EXPECT_EQ(screens.find("Verification stopped.") != std::string::npos, !c.completed) << screens;
        EXPECT_NE(screens.find("Press any key to exit!"), std::string::npos);
    });
}

TEST(UpdateE2eTraceTest, DeclinedAndFailedRunsNeverWriteTheChip) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{"new.rom"}, "nnx"}, {{"missing.rom"}, "x"}, {{"-s", "out.rom"}, "x"}};
    const auto name = [](const auto& run) { return run.second; };
    testing_support::for_each_case(runs, name, [](const auto& run) {
        const auto& [args, keys] = run;
        Sandbox box;
        box.write("new.rom", new_image());
        box.run(args, {{"TARNWICK_SIM_KEYS", keys}, {"TARNWICK_SIM_TRACE", box.path("t.txt")}});
        const std::string trace = box.read("t.txt");
        EXPECT_NE(trace.find("id-mode entry"), std::string::npos) << "identification shows in the trace:\n" << trace;
        EXPECT_EQ(trace.find("page-load"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("write-start"), std::string::npos) << trace;
    });
}

}  // namespace

namespace {

TEST(UpdateE2ePipeTest, KeysPipedInShowEachScreenOnStandardOutput) {
    Sandbox box;
    box.write("new.rom", new_image());
    const RunResult r = box.run({"new.rom"}, {}, "yy ");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("--- screen 1: key wait"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saving BIOS image to file vga.rom... Succeed"), std::string::npos);
    EXPECT_NE(r.out.find("Programming VGA BIOS completed."), std::string::npos);
    EXPECT_NE(r.out.find(": video BIOS initialised,"), std::string::npos);
    EXPECT_NE(r.out.find(": exit,"), std::string::npos);
    EXPECT_EQ(box.read("vga.rom").size(), 32768u);
}

}  // namespace

namespace {

// The rows of the first screen the log holds.
std::vector<std::string> first_screen_rows(const std::string& screens) {
    std::istringstream in(screens);
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line);  // its header
    while (rows.size() < 25 && std::getline(in, line)) rows.push_back(line);
    return rows;
}

// What the info window's row shows between its frame's two sides.
std::string inside_frame(const std::string& row) {
    const std::string side = "\u2551";
    const size_t left = row.find(side), right = row.rfind(side);
    if (left == std::string::npos || right == left) return "(no frame) " + row;
    return row.substr(left + side.size(), right - left - side.size());
}

struct NameCase {
    std::string name;
    std::string shown;  // after "Filename: ", up to the window's 58th column
};

TEST(UpdateE2eNameTest, ANameTooLongForTheInfoWindowShowsItsEndAndIsUsedWhole) {
    // 58 columns inside the frame: "Filename: " and 47, the last column left free so that
    // the cursor does not move on into a third line.
    const std::string dirs = "images/of/the/card/we/bought/in/nineteen/ninety/seven/";
    const std::string long_name = dirs + "new.rom";
    const NameCase cases[] = {
        {"new.rom", "new.rom"},
        {std::string(39, 'a') + "/new.rom", std::string(39, 'a') + "/new.rom"},         // 47: fits
        {std::string(40, 'a') + "/new.rom", "..." + std::string(36, 'a') + "/new.rom"},  // 48: one too many
        {long_name, "..." + long_name.substr(long_name.size() - 44)},
        {"odd\tname.rom", "odd?name.rom"},
    };
    testing_support::for_each_case(cases, [](const NameCase& c) {
        Sandbox box;
        const size_t slash = c.name.rfind('/');
        if (slash != std::string::npos) std::filesystem::create_directories(box.path(c.name.substr(0, slash)));
        box.write(c.name, new_image());
        const RunResult r = box.run({c.name}, {{"TARNWICK_SIM_KEYS", "nyx"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> rows = first_screen_rows(box.read("s.txt"));
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(inside_frame(rows[3]).rfind("Flash Type: ", 0), 0u) << rows[3];
        std::string want = "Filename: " + c.shown;
        want.resize(58, ' ');
        EXPECT_EQ(inside_frame(rows[4]), want);
        EXPECT_EQ(first_difference(box.read(CARD).substr(0, 40960), new_image()), "equal") << "the file the name names";
    });
}

}  // namespace
