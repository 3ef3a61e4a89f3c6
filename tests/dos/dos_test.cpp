// The DOS build as DOSBox ran it (each batch file of tests/dos in a launch of its own, a
// fixture): the records RUNREC left (exit code, the screens before and after and at each
// key asked for) and what each program printed, read from the launch's drive C: directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/identify.h"
#include "pc/host/screen_text.h"
#include "pc/sim/devices/chip_table.h"
#include "tests/dos/programs/runtime_cases.h"
#include "tests/support/chip_rows.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

// The drive C: directory of the launch whose records a test reads: ctest names it to each
// launch's tests (tests/dos/CMakeLists.txt).
const std::string DRIVE = [] {
    const char* drive = std::getenv("DOS_RUN_DRIVE");
    return std::string(drive != nullptr ? drive : "");
}();

class LaunchDrive : public testing::Environment {
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_directory(DRIVE))
            << "DOS_RUN_DRIVE='" << DRIVE << "' is no DOSBox launch's drive C: (ctest names it to the launch's tests)";
    }
};
[[maybe_unused]] const testing::Environment* const LAUNCH_DRIVE = testing::AddGlobalTestEnvironment(new LaunchDrive);

std::string read_file(const std::string& name) { return testing_support::file_bytes(DRIVE + "/" + name); }

bool file_exists(const std::string& name) { return std::ifstream(DRIVE + "/" + name).good(); }

using Page = std::vector<uint8_t>;

struct Record {
    std::string status;  // "exit=N termination=T" or "exec-error=N"
    Page before, after;
    std::vector<Page> asked;  // the screen at each key the program asked for
};

Record read_record(const std::string& name) {
    const std::string bytes = read_file(name);
    Record r;
    const size_t line_end = bytes.find("\r\n");
    if (line_end == std::string::npos) return r;
    r.status = bytes.substr(0, line_end);
    const size_t pages = line_end + 2;
    const size_t page_bytes = host::TEXT_PAGE_BYTES;
    if (bytes.size() < pages + 2 * page_bytes || (bytes.size() - pages) % page_bytes != 0) return r;
    std::vector<Page> all;
    for (size_t at = pages; at < bytes.size(); at += page_bytes)
        all.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + page_bytes));
    r.before = all[0];
    r.after = all[1];
    r.asked.assign(all.begin() + 2, all.end());
    return r;
}

std::string page_text(const Page& page) {
    if (page.size() != host::TEXT_PAGE_BYTES) return "(no page)";
    return host::render_text_page(host::TextPage(page.data(), host::TEXT_PAGE_BYTES));
}

// Each of `lines` on the screen.
void expect_on_screen(const Page& page, const std::vector<std::string>& lines) {
    const std::string text = page_text(page);
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

const char USAGE_TEXT[] =
    "TARNWICK V1.1   (C) 1997-2026 TARNWICK developers; flash at your own risk\r\n"
    "syntax: tarnwick [-/][options] FileName\r\n"
    "  options:\r\n"
    "  S: save VGA BIOS image into file\r\n"
    "  V: verify VGA BIOS after programming\r\n"
    "  Y: answer yes to every question (for batch files)\r\n";

struct UsageCase {
    const char* name;
    const char* command_line;
};

const UsageCase USAGE_CASES[] = {
    {"USAGE0", "TARNWICK.EXE"},           {"USAGES", "TARNWICK.EXE -s"}, {"USAGEX", "TARNWICK.EXE new.rom -x"},
    {"USAGED", "TARNWICK.EXE -"},         {"USAGEL", "TARNWICK.EXE /"},
};

std::string describe(const UsageCase& c) { return c.command_line; }

TEST(DosTarnwick, UsageTextAndExitZero) {
    testing_support::for_each_case(USAGE_CASES, [](const UsageCase& c) {
        const Record r = read_record(std::string(c.name) + ".REC");
        EXPECT_EQ(r.status, "exit=0 termination=0");
        EXPECT_EQ(read_file(std::string(c.name) + ".OUT"), USAGE_TEXT);
        EXPECT_EQ(r.after, r.before) << page_text(r.after);
    });
}

TEST(DosTarnwick, RomThatIgnoresCommandsEndsWithNoFlashAndGivesTheScreenBack) {
    // TARNWICK.EXE -s SAVED.ROM on DOSBox's own C000: Enter typed ahead (NOFLASH), and
    // typed when the screen asks (NOFLASHK).
    for (const char* name : {"NOFLASH", "NOFLASHK"}) {
        SCOPED_TRACE(name);
        const Record r = read_record(std::string(name) + ".REC");
        EXPECT_EQ(r.status, "exit=7 termination=0");
        ASSERT_EQ(r.before.size(), host::TEXT_PAGE_BYTES);
        EXPECT_EQ(r.after, r.before) << "before:\n" << page_text(r.before) << "after:\n" << page_text(r.after);
        EXPECT_EQ(read_file(std::string(name) + ".OUT"), "");
    }
    EXPECT_TRUE(read_record("NOFLASH.REC").asked.empty()) << "the key was typed ahead";
    const Record asked = read_record("NOFLASHK.REC");
    ASSERT_EQ(asked.asked.size(), 1u);
    // DOSBox's C000 reads as an option ROM that ignores the commands: the hint is shown.
    expect_on_screen(asked.asked[0], {"Flash Type: unknown", "Flash rom doesn't exist!",
                                      "C000 may be a shadow copy in RAM: turn video BIOS",
                                      "shadowing off in the BIOS setup and try again.", "Press any key to exit!"});
    EXPECT_FALSE(file_exists("SAVED.ROM"));
}

// TWSIM.EXE on each flash chip of the chip table, over copies of the demo card (CHIP.BIN),
// saving and writing NEW.ROM; DOSBox's own C000 above is the chip that ignores the commands.
struct FlashChip {
    const sim::ChipRow* row;
};

void PrintTo(const FlashChip& chip, std::ostream* os) { *os << chip.row->name; }

std::vector<FlashChip> flash_chips() {
    std::vector<FlashChip> chips;
    for (const sim::ChipRow& row : testing_support::flash_chip_rows()) chips.push_back({&row});
    return chips;
}

// The records chips.bat keeps of its runs on each chip (8.3 names, so not the chip's own).
struct ChipRuns {
    const char* chip;   // TARNWICK_SIM_CHIP
    const char* save;   // -s: NAME.REC, NAME.ROM, card NAME.BIN
    const char* write;  // -v with backup: NAME.REC, card NAME.BIN, backup NAME.VGA
};

const ChipRuns CHIP_RUNS[] = {
    {"sst29ee010", "SSTS", "SSTW"},
    {"w29ee011", "W29S", "W29W"},
    {"at29c010a", "AT29S", "AT29W"},
};

const ChipRuns* runs_on(const sim::ChipRow& row) {
    for (const ChipRuns& runs : CHIP_RUNS)
        if (std::strcmp(runs.chip, row.name) == 0) return &runs;
    return nullptr;
}

const char* name_of(const IdName* table, uint8_t id) {
    const int16_t row = id_table_row(table, id);
    return row < 0 ? "(an ID the program does not know)" : table[row].name;
}

// How the main screen names the chip: the program's own names of its maker and device IDs.
std::string flash_type_line(const sim::ChipRow& row) {
    return std::string("Flash Type: ") + name_of(manufacturer_table, row.manufacturer_id) + " " +
           name_of(device_table, row.device_id);
}

class OnEachFlashChip : public testing::TestWithParam<FlashChip> {
protected:
    void SetUp() override {
        runs_ = runs_on(row());
        ASSERT_NE(runs_, nullptr) << "chips.bat runs TWSIM.EXE on no card of chip " << row().name;
    }
    const sim::ChipRow& row() const { return *GetParam().row; }
    const ChipRuns* runs_ = nullptr;
};

// The demo card's image: 64 units of 512 bytes.
constexpr size_t DEMO_IMAGE_BYTES = 64 * 512;

TEST_P(OnEachFlashChip, SaveWritesTheCardsImageAndLeavesTheCard) {
    const std::string chip = read_file("CHIP.BIN");
    ASSERT_EQ(chip.size(), 131072u);
    const std::string name = runs_->save;
    const Record r = read_record(name + ".REC");
    EXPECT_EQ(r.status, "exit=0 termination=0") << read_file(name + ".OUT");
    ASSERT_EQ(r.asked.size(), 1u) << "the key at the end";
    expect_on_screen(r.asked[0], {flash_type_line(row())});
    EXPECT_TRUE(read_file(name + ".ROM") == chip.substr(0, DEMO_IMAGE_BYTES)) << "the saved file";
    EXPECT_TRUE(read_file(name + ".BIN") == chip) << "the card was written";
}

// Over a file already there the save replaces it whole and leaves no temporary; a DOS
// device keeps its meaning: NUL is asked about, written and succeeds, no file made.
TEST(DosTwsim, SaveReplacesAFileThatIsThereAndWritesADeviceAsNamed) {
    const std::string chip = read_file("CHIP.BIN");
    const Record over = read_record("OVER.REC");
    EXPECT_EQ(over.status, "exit=0 termination=0") << read_file("OVER.OUT");
    ASSERT_EQ(over.asked.size(), 2u) << "the overwrite question, the key at the end";
    expect_on_screen(over.asked[0], {"OVER.ROM already exist, overwrite it ? (y/n)"});
    expect_on_screen(over.asked[1], {"Saving BIOS image to file OVER.ROM... Succeed"});
    EXPECT_TRUE(read_file("OVER.ROM") == chip.substr(0, DEMO_IMAGE_BYTES)) << "the old file replaced";
    EXPECT_FALSE(file_exists("OVER.$$0"));

    const Record nul = read_record("NULSAVE.REC");
    EXPECT_EQ(nul.status, "exit=0 termination=0") << read_file("NULSAVE.OUT");
    ASSERT_EQ(nul.asked.size(), 2u);
    expect_on_screen(nul.asked[1], {"Saving BIOS image to file NUL... Succeed"});
    EXPECT_FALSE(file_exists("NUL.$$0"));
}

// -s naming the card file: refused as a file the program cannot create, the card kept.
TEST(DosTwsim, SaveNamingTheCardFileLeavesTheCard) {
    const Record r = read_record("CARDSELF.REC");
    EXPECT_EQ(r.status, "exit=8 termination=0") << page_text(r.after);
    ASSERT_EQ(r.asked.size(), 1u) << "no overwrite question: the key at the end";
    expect_on_screen(r.asked[0], {"Saving BIOS image to file CARDSELF.BIN... Cannot create"});
    EXPECT_TRUE(read_file("CARDSELF.BIN") == read_file("CHIP.BIN"));
}

// A card it could not write back is refused at once (120), not page by page later.
TEST(DosTwsim, CardOnAReadOnlyDriveIsRefusedBeforeTheProgramStarts) {
    const Record r = read_record("READONLY.REC");
    EXPECT_EQ(r.status, "exit=120 termination=0") << page_text(r.after);
    EXPECT_TRUE(r.asked.empty()) << "the program never asked";
    expect_on_screen(r.after, {"twsim: cannot write the card file D:\\CARD.BIN"});
    EXPECT_FALSE(file_exists("RO.ROM"));
}

TEST_P(OnEachFlashChip, WriteWithBackupAndVerificationLeavesTheImageInTheCardFile) {
    const std::string chip = read_file("CHIP.BIN");
    const std::string image = read_file("NEW.ROM");
    ASSERT_EQ(chip.size(), 131072u);
    ASSERT_FALSE(image.empty());
    const std::string name = runs_->write;
    const Record r = read_record(name + ".REC");
    EXPECT_EQ(r.status, "exit=0 termination=0") << read_file(name + ".OUT");
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    // Asked: the backup, the update, the key at the end.
    ASSERT_EQ(r.asked.size(), 3u);
    expect_on_screen(r.asked[0], {flash_type_line(row()), "File load ok! Checksum:"});
    expect_on_screen(r.asked[2], {"Programming VGA BIOS completed.", "Verifing completed.", "Press any key to exit!"});
    const std::string card = read_file(name + ".BIN");
    ASSERT_EQ(card.size(), chip.size());
    EXPECT_TRUE(card.substr(0, image.size()) == image) << "the image in the card";
    EXPECT_TRUE(card.substr(image.size()) == chip.substr(image.size())) << "beyond the image";
    EXPECT_TRUE(read_file(name + ".VGA") == chip.substr(0, DEMO_IMAGE_BYTES)) << "the backup is the old BIOS";
}

INSTANTIATE_TEST_SUITE_P(DosTwsim, OnEachFlashChip, testing::ValuesIn(flash_chips()),
                         [](const testing::TestParamInfo<FlashChip>& info) { return std::string(info.param.row->name); });

TEST(DosTwsim, APowerCutLeavesAHalfWrittenPageAndTheNextRunRewritesIt) {
    const std::string chip = read_file("CHIP.BIN");
    const std::string image = read_file("NEW.ROM");
    ASSERT_EQ(chip.size(), 131072u);
    ASSERT_GT(image.size(), 41u * 128);
    const Record cut = read_record("POWER1.REC");
    EXPECT_EQ(cut.status, "exit=123 termination=0") << read_file("POWER1.OUT");
    const std::string left = read_file("POWER1.BIN");
    ASSERT_EQ(left.size(), chip.size());
    constexpr size_t PAGE = 40 * 128;
    EXPECT_TRUE(left.substr(0, PAGE) == image.substr(0, PAGE)) << "the pages before it new";
    EXPECT_TRUE(left.substr(PAGE, 64) == image.substr(PAGE, 64)) << "that page's first half programmed";
    EXPECT_TRUE(left.substr(PAGE + 64, 64) == std::string(64, '\xFF')) << "the rest erased";
    EXPECT_TRUE(left.substr(PAGE + 128) == chip.substr(PAGE + 128)) << "the pages after it old";
    const Record again = read_record("POWER2.REC");
    EXPECT_EQ(again.status, "exit=0 termination=0") << read_file("POWER2.OUT");
    ASSERT_FALSE(again.asked.empty());
    expect_on_screen(again.asked.back(), {"Programming VGA BIOS completed.", "Verifing completed."});
    const std::string card = read_file("POWER.BIN");
    EXPECT_TRUE(card.substr(0, image.size()) == image);
    EXPECT_TRUE(card.substr(image.size()) == chip.substr(image.size()));
}

// The lines of `text` (CR LF or LF ended) that begin with `prefix`, without it.
std::vector<std::string> lines_of(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// The card's trace, line by line.
std::vector<std::string> trace_lines(const std::string& name) {
    return lines_of(read_file(name), "");
}

const char VIDEO_BIOS_FAR_CALL[] = "far-call C000:0003 ds=C000";

TEST(DosTwsim, AnInitialisationThatChangesEveryRegisterIsCalledOnceAfterTheLastPage) {
    const Record r = read_record("CLOBBER.REC");
    EXPECT_EQ(r.status, "exit=0 termination=0") << read_file("CLOBBER.OUT");
    ASSERT_EQ(r.asked.size(), 3u);
    expect_on_screen(r.asked[2], {"Programming VGA BIOS completed.", "Verifing completed.", "Press any key to exit!"});
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    const std::string image = read_file("CLOBBER.ROM");
    ASSERT_EQ(image.size(), 80u * 512);
    EXPECT_TRUE(read_file("CLOBBER.BIN").substr(0, image.size()) == image);

    const std::vector<std::string> trace = trace_lines("CLOBBER.TRC");
    const uint32_t pages = uint32_t(image.size() / 128);
    ASSERT_EQ(trace.size(), pages + 1) << read_file("CLOBBER.TRC");
    for (uint32_t page = 0; page < pages; ++page) EXPECT_EQ(trace[page], "flash write-end page " + std::to_string(page));
    EXPECT_EQ(trace.back(), VIDEO_BIOS_FAR_CALL);
}

TEST(DosTwsim, ByteThatNeverProgramsStopsTheWriteAtItsPage) {
    // weak:0 on the SST row, written with -v; the previous BIOS not written back.
    const Record r = read_record("WEAK.REC");
    EXPECT_EQ(r.status, "exit=5 termination=0") << read_file("WEAK.OUT");
    ASSERT_EQ(r.asked.size(), 4u) << "the backup, the update, the way back, the key at the end";
    expect_on_screen(r.asked[2], {"Verify error at: 0000", "Write the previous BIOS back? (y/n)"});
    expect_on_screen(r.asked[3], {"Write the previous BIOS back? (y/n)n", "Press any key to exit!"});
    EXPECT_EQ(page_text(r.asked[3]).find("Programming VGA BIOS completed."), std::string::npos);
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    const std::string card = read_file("WEAK.BIN");
    const std::string chip = read_file("CHIP.BIN");
    const std::string image = read_file("NEW.ROM");
    ASSERT_EQ(card.size(), 131072u);
    ASSERT_GT(image.size(), 128u);
    EXPECT_EQ(uint8_t(card[0]), 0xFF);
    EXPECT_TRUE(card.substr(1, 127) == image.substr(1, 127)) << "the rest of its page took the image";
    EXPECT_TRUE(card.substr(128) == chip.substr(128)) << "no page after it written";
    EXPECT_EQ(trace_lines("WEAK.TRC"), std::vector<std::string>{"flash write-end page 0"}) << "no far call";
}

TEST(DosTwsim, ThePreviousBiosWrittenBackAfterAPageThatDidNotTakeIsRestarted) {
    // weak:0x9000, where the demo card is erased: the write stops at page 288, the pages
    // up to it are written back and take.
    const Record r = read_record("WAYBACK.REC");
    EXPECT_EQ(r.status, "exit=5 termination=0") << read_file("WAYBACK.OUT");
    ASSERT_EQ(r.asked.size(), 4u);
    expect_on_screen(r.asked[3], {"Verify error at: 9000", "Write the previous BIOS back? (y/n)y",
                                  "Writing the previous BIOS back...", "Previous BIOS written back.",
                                  "Press any key to exit!"});
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    EXPECT_TRUE(read_file("WAYBACK.BIN") == read_file("CHIP.BIN")) << "the card as it was";
    const std::vector<std::string> trace = trace_lines("WAYBACK.TRC");
    constexpr uint32_t PAGES = 0x9000 / 128 + 1;
    ASSERT_EQ(trace.size(), 2 * PAGES + 1) << read_file("WAYBACK.TRC");
    for (uint32_t i = 0; i < 2 * PAGES; ++i) EXPECT_EQ(trace[i], "flash write-end page " + std::to_string(i % PAGES));
    EXPECT_EQ(trace.back(), VIDEO_BIOS_FAR_CALL) << "the previous BIOS restarted";
}

TEST(DosTwsim, AWriteBackThatFailsTooEndsWithNoCallToTheBrokenBios) {
    // weak:0x5000, where the demo card holds 00: the write stops at page 160, and so does
    // the write back of pages 0 to 160 (y). Nothing restarts the card's BIOS, so from the
    // first page on the run may not call the video BIOS or write to the console: TWSIM
    // would end it with 125.
    const Record r = read_record("BACKFAIL.REC");
    EXPECT_EQ(r.status, "exit=5 termination=0") << page_text(r.after);
    ASSERT_EQ(r.asked.size(), 4u) << "the backup, the update, the way back, the key at the end";
    expect_on_screen(r.asked[3], {"Verify error at: 5000", "Write the previous BIOS back? (y/n)y",
                                  "Writing back failed at: 5000", "Press any key to exit!"});
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    EXPECT_EQ(read_file("BACKFAIL.OUT"), "");
    std::string expected = read_file("CHIP.BIN");
    ASSERT_EQ(expected.size(), 131072u);
    expected[0x5000] = '\xFF';
    EXPECT_TRUE(read_file("BACKFAIL.BIN") == expected) << "the card as it was but the weak byte";
    const std::vector<std::string> trace = trace_lines("BACKFAIL.TRC");
    constexpr uint32_t PAGES = 0x5000 / 128 + 1;
    ASSERT_EQ(trace.size(), 2 * PAGES) << read_file("BACKFAIL.TRC");
    for (uint32_t i = 0; i < 2 * PAGES; ++i) EXPECT_EQ(trace[i], "flash write-end page " + std::to_string(i % PAGES));
}

// GUARDCHK's runs (tests/dos/programs/guard_check.cpp): TWSIM's card and guard, a state of
// the card, one call. The reasons the guard gives, by the state.
const char CHANGED_AT_9000[] = "the window's byte at C000:9000 changed since the video BIOS was initialised";
const char NOT_WHOLE[] = " while the card's BIOS is not whole: ";

struct GuardCase {
    const char* run;  // SETUP CALL
    int exit_code;
    std::string last;  // the trace's last line
};

std::string describe(const GuardCase& c) { return c.run; }

TEST(DosTwsimGuard, ACallTheCardsBiosAnswersWhileItIsNotWholeEndsTheRunWith125AndEveryEndingPutsTheVectorsBack) {
    const std::string page_written = "flash write-end page " + std::to_string(0x9000 / 128);
    const std::string on_changed = std::string(NOT_WHOLE) + CHANGED_AT_9000;
    const GuardCase cases[] = {
        // A whole BIOS: calls go on, the run ends as it would.
        {"open int10", 0, ""},
        {"open dos09", 0, ""},
        // Every guarded call, and each way of not being whole.
        {"page int10", 125, "INT 10h AH=0Fh" + on_changed},
        {"load int29", 125, std::string("INT 29h") + NOT_WHOLE + "a page load is under way"},
        {"id dos40", 125, std::string("INT 21h AH=40h (handle 2)") + NOT_WHOLE + "the chip is in its ID mode"},
        {"page dos02", 125, "INT 21h AH=02h" + on_changed},
        {"page dos06", 125, "INT 21h AH=06h" + on_changed},
        {"page dos09", 125, "INT 21h AH=09h" + on_changed},
        // DOS calls that reach no console go on; so does an ending the C library never sees.
        {"page quiet", 0, page_written},
        {"page kill", 7, page_written},
        // A restart makes the BIOS whole again; its own calls while it initialises go on.
        {"restart int10", 0, VIDEO_BIOS_FAR_CALL},
        // From a stack not the program's (DOS's console driver): let through, and the run
        // ends at the next DOS call.
        {"page foreign29", 125, "INT 29h (from inside DOS or an interrupt handler)" + on_changed},
    };
    const std::vector<std::string> results = lines_of(read_file("GUARD.TXT"), "guard ");
    ASSERT_EQ(results.size(), std::size(cases)) << read_file("GUARD.TXT");
    testing_support::for_each_case(cases, [&](const GuardCase& c) {
        const std::string prefix = std::string(c.run) + ": ";
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        ASSERT_NE(found, results.end()) << read_file("GUARD.TXT");
        EXPECT_EQ(found->substr(prefix.size()),
                  "exit=" + std::to_string(c.exit_code) + " vectors=kept int22=parent last=" + c.last);
    });
}

TEST(DosTwsim, EscDuringTheVerificationStopsItSayingSoEscBeforeItIsDropped) {
    // No backup (n), update (y), Esc at the verification's first poll (ESCV) or at the poll
    // before it, which drops what was typed while the pages were written (ESCB); x at the end.
    struct Case {
        const char* name;
        bool stopped;
    };
    for (const Case& c : {Case{"ESCV", true}, Case{"ESCB", false}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const Record r = read_record(name + ".REC");
        EXPECT_EQ(r.status, "exit=0 termination=0") << read_file(name + ".OUT");
        // The backup, the update, the screen the Esc was typed on, the key at the end.
        ASSERT_EQ(r.asked.size(), 4u);
        expect_on_screen(r.asked[2], {"Programming VGA BIOS completed."});
        const std::string text = page_text(r.asked[3]);
        expect_on_screen(r.asked[3], {"Programming VGA BIOS completed.", "Press any key to exit!",
                                      c.stopped ? "Verification stopped." : "Verifing completed."});
        EXPECT_EQ(text.find(c.stopped ? "Verifing completed." : "Verification stopped."), std::string::npos) << text;
        const std::string image = read_file("NEW.ROM");
        EXPECT_TRUE(read_file(name + ".BIN").substr(0, image.size()) == image) << "the write itself was complete";
    }
}

struct RefusalCase {
    const char* name;  // NAME.REC
    const char* status;
    const char* message;  // on the screen at the key at the end
};

TEST(DosTwsim, ImagesRefusedAndTooLittleMemoryEndOnTheirMessagesWithTheCardUntouched) {
    const RefusalCase cases[] = {
        {"MISSING", "exit=2 termination=0", "NOSUCH.ROM not found!"},
        {"SHORT", "exit=3 termination=0", "File size error!"},
        {"NOSIG", "exit=4 termination=0", "Not a valid BIOS file!"},
        {"NOBUFFER", "exit=6 termination=0", "Not enough memory!"},
    };
    testing_support::for_each_case(cases, [](const RefusalCase& c) {
        const Record r = read_record(std::string(c.name) + ".REC");
        EXPECT_EQ(r.status, c.status) << read_file(std::string(c.name) + ".OUT");
        ASSERT_EQ(r.asked.size(), 1u);
        expect_on_screen(r.asked[0], {c.message, "Press any key to exit!"});
        EXPECT_EQ(r.after, r.before) << page_text(r.after);
    });
    // No room for the copy of the screen: the program says so and leaves the screen alone.
    const Record r = read_record("NOSCREEN.REC");
    EXPECT_EQ(r.status, "exit=1 termination=0");
    EXPECT_TRUE(r.asked.empty());
    expect_on_screen(r.after, {"Memory not enough !"});
    EXPECT_TRUE(read_file("REFUSED.BIN") == read_file("CHIP.BIN")) << "nothing written";
}

TEST(DosTwsim, NoRoomForTheScreenCopyAroundTheRestartIsFoundBeforeTheFirstPage) {
    const Record r = read_record("NOCOPY.REC");
    EXPECT_EQ(r.status, "exit=1 termination=0");
    ASSERT_EQ(r.asked.size(), 2u) << "the backup and the update asked";
    expect_on_screen(r.asked[1], {"Do you really want to update the VGA bios? (y/n)"});
    expect_on_screen(r.after, {"Memory not enough !"});
    EXPECT_TRUE(read_file("NOCOPY.BIN") == read_file("CHIP.BIN")) << "nothing written";
}

const char WRITE_ANYWAY[] = "Write it anyway? (y/n)";

TEST(DosTwsim, ChecksAskAboutAnImageForAnotherCardOrWithABadSum) {
    const std::string chip = read_file("CHIP.BIN");
    const std::string image = read_file("PCI.ROM");
    ASSERT_EQ(image.size(), 80u * 512);
    // PCI.ROM on its own card, and on a PC whose BIOS has no PCI BIOS: no question of its own.
    for (const char* name : {"PCIOWN", "PCINONE"}) {
        SCOPED_TRACE(name);
        const Record r = read_record(std::string(name) + ".REC");
        EXPECT_EQ(r.status, "exit=0 termination=0") << read_file(std::string(name) + ".OUT");
        ASSERT_EQ(r.asked.size(), 3u) << "the backup, the update, the key at the end";
        EXPECT_EQ(page_text(r.asked[0]).find(WRITE_ANYWAY), std::string::npos) << page_text(r.asked[0]);
        EXPECT_TRUE(read_file(std::string(name) + ".BIN").substr(0, image.size()) == image) << "written";
    }
    // An n to the question ends the run with 10 before the backup question; nothing written.
    struct Declined {
        const char* name;
        const char* finding;
    };
    for (const Declined& c : {Declined{"PCIOTHER", "This image is for PCI 1234:1111, the card is 1013:00b8."},
                              Declined{"BADSUMW", "The image's bytes don't sum to 0: a PC will not start it."}}) {
        SCOPED_TRACE(c.name);
        const Record r = read_record(std::string(c.name) + ".REC");
        EXPECT_EQ(r.status, "exit=10 termination=0") << read_file(std::string(c.name) + ".OUT");
        ASSERT_EQ(r.asked.size(), 2u) << "the question, the key at the end";
        expect_on_screen(r.asked[0], {"File load ok! Checksum:", c.finding, WRITE_ANYWAY});
        EXPECT_EQ(page_text(r.asked[1]).find("Do you want to save the VGA bios?"), std::string::npos);
        EXPECT_TRUE(read_file(std::string(c.name) + ".BIN") == chip) << "nothing written";
    }
}

TEST(DosRunrec, AProgramThatAsksForMoreKeysThanListedEndsWith121) {
    // One key (n: no backup) for a run that asks two questions.
    const Record r = read_record("NOKEYS.REC");
    EXPECT_EQ(r.status, "exit=121 termination=0");
    ASSERT_EQ(r.asked.size(), 2u);
    expect_on_screen(r.asked[0], {"(y/n)"});
    expect_on_screen(r.asked[1], {"Do you really want to update the VGA bios? (y/n)"});
    EXPECT_TRUE(read_file("NOKEYS.BIN") == read_file("CHIP.BIN")) << "nothing written";
}

TEST(DosStuckWrite, AWriteThatNeverEndsTimesOutWithExit9AndLandsNothing) {
    const Record r = read_record("STUCK.REC");
    EXPECT_EQ(r.status, "exit=9 termination=0") << read_file("STUCK.OUT");
    // The time-out comes back to the run: the offer, the key at the end, the screen given back.
    ASSERT_EQ(r.asked.size(), 4u);
    expect_on_screen(r.asked[2], {"Writing time out!", "Write the previous BIOS back? (y/n)"});
    expect_on_screen(r.asked[3], {"Write the previous BIOS back? (y/n)n", "Press any key to exit!"});
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
    EXPECT_EQ(read_file("STUCK.OUT"), "");
    const std::string card = read_file("STUCK.BIN");
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_TRUE(card == read_file("CHIP.BIN")) << "the first page never lands";
    EXPECT_TRUE(trace_lines("STUCK.TRC").empty()) << "no page written, no far call";
}

// ---- ROMTOOL.EXE against romtool on Linux ------------------------------------------------

struct HostRun {
    int exit_code;
    std::string out;
};

// A program of the Linux build with `args`, in `dir`, after the shell's assignments `env`:
// its exit code and what it printed.
HostRun host_program(const std::string& program, const std::string& dir, const std::string& args,
                     const std::string& env = "") {
    // Outside `dir`, and one per run: the tests run side by side in the same drives.
    const testing_support::TempDir scratch("tarnwick-host");
    const std::string out = scratch.path("out");
    const int status = std::system(
        ("cd '" + dir + "' && " + env + " '" + program + "' " + args + " > '" + out + "' 2>/dev/null").c_str());
    return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::file_bytes(out)};
}

HostRun host_romtool(const std::string& dir, const std::string& args) { return host_program(ROMTOOL_EXE, dir, args); }

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

struct RomtoolCase {
    const char* name;  // NAME.REC, NAME.OUT
    const char* args;
};

std::string describe(const RomtoolCase& c) { return c.args; }

TEST(DosRomtool, InfoDiffAndCheckPrintWhatTheLinuxBuildPrints) {
    std::vector<RomtoolCase> cases = {{"RTINFO", "info NEW.ROM"},
                                      {"RTBAD", "info BADSUM.ROM"},
                                      {"RTDIFF", "diff NEW.ROM CLOBBER.ROM"},
                                      {"RTCHECK", "check PCI.ROM --card 1013:00B8"},
                                      {"RTCHKBAD", "check BADSUM.ROM"}};
    if (file_exists("VGABIOS.BIN")) {
        cases.push_back({"RTVGA", "info VGABIOS.BIN"});
        cases.push_back({"RTCHKVGA", "check VGABIOS.BIN --card 1234:1111"});
    }
    testing_support::for_each_case(cases, [](const RomtoolCase& c) {
        const HostRun host = host_romtool(DRIVE, c.args);
        ASSERT_FALSE(host.out.empty());
        EXPECT_EQ(read_record(std::string(c.name) + ".REC").status,
                  "exit=" + std::to_string(host.exit_code) + " termination=0");
        EXPECT_EQ(without_cr(read_file(std::string(c.name) + ".OUT")), host.out);
    });
}

TEST(DosRomtool, CardSaysDosboxHasNoPciBios) {
    // DOSBox 0.74 emulates an S3 card but no PCI BIOS: its INT 1Ah leaves B101h unanswered.
    const Record r = read_record("RTCARD.REC");
    EXPECT_EQ(r.status, "exit=0 termination=0");
    const std::string out = read_file("RTCARD.OUT");
    EXPECT_NE(out.find("no PCI BIOS: INT 1Ah AX=B101h returned with the carry set, AH=B1"), std::string::npos) << out;
    EXPECT_NE(out.find("TARNWICK asks no question about the image's PCI identity on this PC"), std::string::npos);
}

TEST(DosRomtool, FixChecksumChangesTheByteTheLinuxBuildChanges) {
    // The DOS run fixed FIXED.ROM, a copy of BADSUM.ROM; Linux fixes another copy.
    const testing_support::TempDir dir("tarnwick-dos-romtool");
    std::filesystem::copy_file(DRIVE + "/BADSUM.ROM", dir.path("FIXED.ROM"));
    const HostRun host = host_romtool(dir.dir(), "fix-checksum FIXED.ROM");
    EXPECT_EQ(host.exit_code, 0);
    EXPECT_EQ(read_record("RTFIX.REC").status, "exit=0 termination=0");
    EXPECT_EQ(without_cr(read_file("RTFIX.OUT")), host.out);
    EXPECT_TRUE(read_file("FIXED.ROM") == dir.read("FIXED.ROM")) << "the same bytes";
    EXPECT_TRUE(read_file("FIXED.ROM") != read_file("BADSUM.ROM"));
}

TEST(DosRomtool, RefusesBadInputAndLeavesBootTestToTheSimulatedPc) {
    const RefusalCase cases[] = {
        {"RTSHORT", "exit=4 termination=0", "romtool: SHORT.ROM is short: 1000 bytes, its size byte 0x50 says 40960"},
        {"RTNONE", "exit=3 termination=0", "romtool: cannot open NOSUCH.ROM: No such file or directory"},
        {"RTBOOT", "exit=2 termination=0", "romtool: boot-test runs the image on a simulated PC"},
    };
    testing_support::for_each_case(cases, [](const RefusalCase& c) {
        const Record r = read_record(std::string(c.name) + ".REC");
        EXPECT_EQ(r.status, c.status);
        expect_on_screen(r.after, {c.message});  // standard error is the console
        EXPECT_EQ(read_file(std::string(c.name) + ".OUT"), "") << "nothing on standard output";
    });
}

// ---- The release: its floppy image as drive A:, and its zip ----------------------------

const char* const RELEASE_FILES[] = {"TARNWICK.EXE", "ROMTOOL.EXE", "TARNWICK.TXT", "TWSIM.EXE", "CARD.BIN"};

std::string build_file(const std::string& name) {
    if (name == "TARNWICK.TXT") return testing_support::file_bytes(MANUAL_TXT);
    if (name == "CARD.BIN") return testing_support::file_bytes(std::string(DEMO_DIR) + "/card.bin");
    return testing_support::file_bytes(std::string(DOS_BUILD_DIR) + "/" + name);
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

TEST(DosDist, TarnwickRunsFromTheFloppyAndPrintsWhatTheLinuxBuildPrints) {
    const Record r = read_record("FUSAGE.REC");
    const std::string out = read_file("FUSAGE.OUT");
    // The usage only; a card of the run's own, so that no default one is made.
    std::filesystem::copy_file(DRIVE + "/CHIP.BIN", DRIVE + "/HOST.BIN");
    const HostRun host = host_program(TARNWICK_EXE, DRIVE, "", "TARNWICK_SIM_CARD=HOST.BIN");
    std::filesystem::remove(DRIVE + "/HOST.BIN");
    std::filesystem::remove(DRIVE + "/HOST.BIN.state");
    EXPECT_EQ(host.exit_code, 0);
    EXPECT_EQ(r.status, "exit=" + std::to_string(host.exit_code) + " termination=0");
    EXPECT_EQ(without_cr(out), host.out);
    EXPECT_EQ(out.rfind(std::string("TARNWICK V") + DIST_VERSION + "   ", 0), 0u)
        << "the release is named for the version the program prints\n" << out;
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
}

TEST(DosDist, RomtoolOnTheFloppyReadsAnImageCopiedThereAsTheLinuxBuildDoes) {
    const HostRun host = host_romtool(DRIVE, "info NEW.ROM");
    ASSERT_FALSE(host.out.empty());
    EXPECT_EQ(read_record("FRTINFO.REC").status, "exit=" + std::to_string(host.exit_code) + " termination=0");
    EXPECT_EQ(without_cr(read_file("FRTINFO.OUT")), host.out);
}

TEST(DosDist, TheFloppyAndTheZipHoldTheBuildsFilesAndNothingElse) {
    std::ifstream image(DIST_IMAGE, std::ios::binary | std::ios::ate);
    EXPECT_EQ(long(image.tellg()), 1'474'560L) << "a 1.44 MB floppy: 80 x 2 x 18 sectors of 512 bytes";

    // What DOS copied from A: before anything was written there.
    std::vector<std::string> on_floppy;
    for (const auto& entry : std::filesystem::directory_iterator(DRIVE + "/FLOPPY"))
        on_floppy.push_back(entry.path().filename().string());
    std::sort(on_floppy.begin(), on_floppy.end());
    std::vector<std::string> expected(std::begin(RELEASE_FILES), std::end(RELEASE_FILES));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(on_floppy, expected);

    const HostRun names = host_program("unzip", DRIVE, "-Z1 '" DIST_ZIP "'");
    EXPECT_EQ(names.exit_code, 0);
    EXPECT_EQ(names.out, "TARNWICK.EXE\nROMTOOL.EXE\nTARNWICK.TXT\nTWSIM.EXE\nCARD.BIN\n");
    for (const char* name : RELEASE_FILES) {
        SCOPED_TRACE(name);
        const std::string built = build_file(name);
        ASSERT_FALSE(built.empty());
        EXPECT_TRUE(read_file(std::string("FLOPPY/") + name) == built)
            << "the floppy's copy differs from the build's: scripts/dist.sh writes it anew";
        const HostRun zipped = host_program("unzip", DRIVE, "-p '" DIST_ZIP "' " + std::string(name));
        EXPECT_EQ(zipped.exit_code, 0);
        EXPECT_TRUE(zipped.out == built) << "the zip's copy differs from the build's: scripts/dist.sh writes it anew";
    }
}

// The floppy's TWSIM.EXE with /Y from a batch file, no key typed: the batch's ERRORLEVEL
// tests found the image written (0, with the backup saved and the card holding the image),
// then an image whose sum is off refused (10) with the card and the backups as they were.
TEST(DosDist, TwsimRunsUnattendedFromABatchFileWhichReadsItsErrorlevel) {
    const std::string card = read_file("BLIND.BIN");
    const std::string image = read_file("NEW.ROM");
    const std::string chip = build_file("CARD.BIN");
    ASSERT_EQ(card.size(), 131072u);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(trimmed(read_file("BLIND.LVL")), "written");
    EXPECT_TRUE(card.substr(0, image.size()) == image) << "the card holds the image";
    EXPECT_TRUE(card.substr(image.size()) == chip.substr(image.size()));
    EXPECT_TRUE(read_file("VGA.ROM") == chip.substr(0, uint8_t(chip[2]) * 512u)) << "the backup";
    EXPECT_EQ(trimmed(read_file("BADSUM.LVL")), "refused");
    EXPECT_FALSE(std::filesystem::exists(DRIVE + "/VGA1.ROM")) << "refused before the backup";
}

std::vector<std::string> host_lines;
void collect_host_line(const char* text) { host_lines.emplace_back(text); }

TEST(DosRuntime, SoftDoublesDivisionAndConversionsGiveTheHostsResults) {
    host_lines.clear();
    run_runtime_cases(collect_host_line);
    const std::vector<std::string> dos_lines = lines_of(read_file("DOSCHECK.OUT"), "case ");
    ASSERT_EQ(dos_lines.size(), host_lines.size()) << read_file("DOSCHECK.OUT");
    for (size_t i = 0; i < host_lines.size(); ++i) EXPECT_EQ(dos_lines[i], host_lines[i]);
}

TEST(DosRuntime, SeamFilesHeapJumpsAndStartUpWorkInDos) {
    const std::string out = read_file("DOSCHECK.OUT");
    const std::vector<std::string> checks = lines_of(out, "check ");
    ASSERT_FALSE(checks.empty()) << out;
    for (const std::string& line : checks) EXPECT_EQ(line.substr(line.size() - 3), " ok") << line;
    // Registered last, run first, and its line comes after main returned.
    EXPECT_EQ(checks.back(), "atexit ok");
    const Record r = read_record("DOSCHECK.REC");
    EXPECT_EQ(r.status, "exit=0 termination=0");
    // The critical-error box asked for its key over the screen, and put the screen back.
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_NE(r.asked[0], r.before) << page_text(r.asked[0]);
    EXPECT_EQ(r.after, r.before) << page_text(r.after);
}

}  // namespace
