// The program's files and the simulator's own as a user meets them with kills, full disks,
// symlinks, FIFOs and device nodes: a save never destroys what was there, only regular files
// are opened, the card is no file of the program's, and a file the simulator cannot write
// ends the run with 124 and its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "run_program.h"
#include "tests/support/table.h"

namespace {

using e2e::RunResult;
using e2e::Sandbox;
using e2e::bytes_of;

constexpr int SIM_EXIT_FILE_FAILED = 124;

std::string image(uint8_t units, uint8_t fill) {
    rombuild::RomLayout layout;
    layout.size_units = units;
    layout.fill = fill;
    return bytes_of(rombuild::build_option_rom(layout));
}

// What -s saves from the default card: its BIOS as long as its size byte says.
std::string card_bios() {
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    return chip.substr(0, uint8_t(chip[2]) * 512u);
}

// The sandbox's files but the card's (dot files).
std::vector<std::string> names_in(const Sandbox& box) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(box.dir()))
        if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    return names;
}

// A card made before the run, so that a run with a file size limit meets only its own writes.
std::pair<std::string, std::string> card_in(const Sandbox& box) {
    box.write(".card.bin", bytes_of(rombuild::build_demo_chip()));
    box.write(".card.bin.state", "sdp=on\nboot-blocks-locked=none\n");
    return {"TARNWICK_SIM_CARD", box.path(".card.bin")};
}

bool is_link(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// ---- saves ----------------------------------------------------------------------------------

// A file size limit with SIGXFSZ at its default action, which ends a program that does not
// ignore it half way through its output (at the start, inside the first stdio buffer, past
// it, on the last byte): the save fails as on a full disk instead, with 8, the old backup
// whole and no temporary left.
TEST(SaveE2eTest, FileSizeLimitWithItsSignalFailsTheSaveAndKeepsTheOldFile) {
    const std::string old = image(64, 0x11);
    const auto case_name = [&](const rlim_t limit) { return "limited to " + std::to_string(limit) + " bytes"; };
    testing_support::for_each_case({rlim_t(0), rlim_t(100), rlim_t(4096), rlim_t(20000), rlim_t(32767)},
                                   case_name, [&](const rlim_t limit) {
        Sandbox box;
        box.write("out.rom", old);
        const auto card = card_in(box);
        box.limit_file_size(limit, true);
        const RunResult r = box.run({"-s", "out.rom"}, {card, {"TARNWICK_SIM_KEYS", "yx"}});
        EXPECT_EQ(r.exit_code, 8) << r.err;
        EXPECT_EQ(box.read("out.rom"), old);
        EXPECT_EQ(names_in(box).size(), 1u) << "the temporary is removed";
    });
}

// A full disk (a file size limit) at every point of the save: the old file as it was, no
// temporary left, exit 8; and a symlink to the old file neither removed nor written through.
TEST(SaveE2eTest, FullDiskLeavesTheOldFileAndRemovesOnlyTheTemporary) {
    const std::string old = image(64, 0x22);
    for (const bool through_link : {false, true}) {
        const auto case_name = [&](const rlim_t room) {
            return std::string(through_link ? "through a symlink" : "the file") + ", room for " + std::to_string(room);
        };
        testing_support::for_each_case({rlim_t(0), rlim_t(4096), rlim_t(32767)}, case_name, [&](const rlim_t room) {
            Sandbox box;
            box.write("kept.rom", old);
            if (through_link) std::filesystem::create_symlink("kept.rom", box.path("out.rom"));
            const std::string name = through_link ? "out.rom" : "kept.rom";
            const auto card = card_in(box);
            box.limit_file_size(room, false);
            const RunResult r =
                box.run({"-s", name}, {card, {"TARNWICK_SIM_KEYS", "yx"}, {"TARNWICK_SIM_SCREENS", "/dev/stdout"}});
            EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
            EXPECT_NE(r.out.find("write error, "), std::string::npos) << r.out;
            EXPECT_EQ(box.read("kept.rom"), old);
            EXPECT_EQ(is_link(box.path("out.rom")), through_link);
            EXPECT_EQ(names_in(box).size(), through_link ? 2u : 1u) << "the temporary is removed";
        });
    }
}

// A save replaces the old file whole; a name planted where the temporary goes (a symlink to
// another file) is passed over, never written through.
TEST(SaveE2eTest, SaveReplacesTheFileAndNeverWritesThroughAPlantedTemporary) {
    Sandbox box;
    box.write("out.rom", "old");
    box.write("victim", "untouched");
    std::filesystem::create_symlink("victim", box.path("out.$$0"));
    const RunResult r = box.run({"-s", "out.rom"}, {{"TARNWICK_SIM_KEYS", "yx"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(box.read("out.rom"), card_bios());
    EXPECT_EQ(box.read("victim"), "untouched");
    EXPECT_TRUE(is_link(box.path("out.$$0")));
    EXPECT_FALSE(std::filesystem::exists(box.path("out.$$1")));
}

// The program run so that it can read only what its permissions let it: as root it would
// read a file of mode 000 all the same, so root runs it without the capabilities that
// override them.
RunResult run_as_permissions_say(const Sandbox& box, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env) {
    if (geteuid() != 0) return box.run(args, env);
    std::vector<std::string> command = {"--bounding-set=-dac_override,-dac_read_search", TARNWICK_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return box.run_program("/usr/bin/setpriv", command, env);
}

// The last screen of a screen log that the program showed while it waited for a key (the
// one at its exit is the screen given back).
std::string last_screen(const std::string& screens) {
    const size_t start = screens.rfind("--- screen ", screens.rfind(": key wait"));
    if (start == std::string::npos) return screens;
    const size_t end = screens.find("--- screen ", start + 1);
    return screens.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct BackupEntryCase {
    std::string title;
    std::function<void(const Sandbox&)> make;  // what is under vga.rom before the run
    std::string keys;
    std::vector<std::string> shown;  // in this order on the last screen
    std::function<void(const Sandbox&)> check;
};

std::string describe(const BackupEntryCase& c) { return c.title; }

void unreadable_backup(const Sandbox& box) {
    box.write("vga.rom", "old backup");
    std::filesystem::permissions(box.path("vga.rom"), std::filesystem::perms::none);
}

void backup_folder(const Sandbox& box) { std::filesystem::create_directory(box.path("vga.rom")); }

void backup_kept(const Sandbox& box) {
    std::filesystem::permissions(box.path("vga.rom"), std::filesystem::perms::owner_read);
    EXPECT_EQ(box.read("vga.rom"), "old backup");
}

void folder_kept(const Sandbox& box) {
    EXPECT_TRUE(std::filesystem::is_directory(box.path("vga.rom")));
    EXPECT_FALSE(std::filesystem::exists(box.path("vga.$$0")));
}

// Whether vga.rom is there is its directory entry's say, not whether the program can read
// it; a backup the user declines to overwrite is said to be missing before the update is
// asked for. A folder under the name is asked about too, and never replaced.
TEST(BackupE2eTest, AnyEntryUnderTheNameIsAskedAboutAndADeclinedBackupIsNamed) {
    const std::string ask = "vga.rom already exist, overwrite it ? (y/n)";
    const std::string not_saved = "The card's BIOS was not saved.";
    const std::string update = "Do you really want to update the VGA bios? (y/n)n";
    const BackupEntryCase cases[] = {
        {.title = "readable file declined",
         .make = [](const Sandbox& box) { box.write("vga.rom", "old backup"); },
         .keys = "ynnx",
         .shown = {ask + "n", not_saved, update},
         .check = [](const Sandbox& box) { EXPECT_EQ(box.read("vga.rom"), "old backup"); }},
        {.title = "unreadable file declined",
         .make = unreadable_backup,
         .keys = "ynnx",
         .shown = {ask + "n", not_saved, update},
         .check = backup_kept},
        {.title = "unreadable file replaced",
         .make = unreadable_backup,
         .keys = "yynx",
         .shown = {ask + "y", "vga.rom... Succeed", update},
         .check = [](const Sandbox& box) { EXPECT_EQ(box.read("vga.rom"), card_bios()); }},
        {.title = "folder declined",
         .make = backup_folder,
         .keys = "ynnx",
         .shown = {ask + "n", not_saved, update},
         .check = folder_kept},
        {.title = "folder not replaced",
         .make = backup_folder,
         .keys = "yynx",
         .shown = {ask + "y", "vga.rom... Cannot create vga.rom", update},
         .check = folder_kept},
    };
    testing_support::for_each_case(cases, [&](const BackupEntryCase& c) {
        Sandbox box;
        box.write("new.rom", image(80, 0x90));
        c.make(box);
        const RunResult r =
            run_as_permissions_say(box, {"new.rom"}, {{"TARNWICK_SIM_KEYS", c.keys}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string screen = last_screen(box.read("s.txt"));
        size_t at = 0;
        for (const std::string& line : c.shown) {
            at = screen.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << screen;
        }
        EXPECT_EQ(screen.find(not_saved) != std::string::npos, c.keys == "ynnx") << screen;
        c.check(box);
    });
}

struct LongName {
    std::string name;
};

std::string describe(const LongName& c) {
    return std::to_string(c.name.size()) + " characters ending " + c.name.substr(c.name.size() - 4);
}

// A name up to the 255 characters a directory entry holds is saved to: its temporary's stem
// is cut short so that the temporary fits the same limit.
TEST(SaveE2eTest, NamesUpToTheLongestAreSavedTo) {
    const LongName cases[] = {{std::string(251, 'a')}, {std::string(252, 'a')}, {std::string(255, 'a')},
                              {std::string(252, 'a') + ".r"}, {std::string(250, 'a') + ".rom"}};
    testing_support::for_each_case(cases, [](const LongName& c) {
        const std::string& name = c.name;
        Sandbox box;
        const RunResult r = box.run({"-s", name}, {{"TARNWICK_SIM_KEYS", "x"}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(box.read(name), card_bios());
        EXPECT_EQ(names_in(box).size(), 1u) << "no temporary left";
    });
}

// Ten temporaries left by kills: the save says which to remove, on lines that fit the work
// window, and leaves them and the old file alone.
TEST(SaveE2eTest, TenTemporariesInTheWayAreNamed) {
    struct Case {
        std::string name, stem;
    };
    const Case cases[] = {{"out.rom", "out"}, {"backups/card.rom", "backups/card"}};
    testing_support::for_each_case(cases, [](const Case& c) {
        Sandbox box;
        std::filesystem::create_directories(std::filesystem::path(box.path(c.name)).parent_path());
        box.write(c.name, "old");
        for (char digit = '0'; digit <= '9'; ++digit) box.write(c.stem + ".$$" + digit, std::string(1, digit));
        const RunResult r = box.run({"-s", c.name}, {{"TARNWICK_SIM_KEYS", "yx"}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
        EXPECT_EQ(r.exit_code, 8) << r.err;
        const std::string screen = last_screen(box.read("s.txt"));
        const std::string side = "\u2551";
        EXPECT_NE(screen.find(side + "Cannot create " + c.name + ":"), std::string::npos) << screen;
        EXPECT_NE(screen.find(side + "remove the old temporaries " + c.stem + ".$$0 to .$$9!"), std::string::npos) << screen;
        EXPECT_EQ(box.read(c.name), "old");
        for (char digit = '0'; digit <= '9'; ++digit) EXPECT_EQ(box.read(c.stem + ".$$" + digit), std::string(1, digit));
    });
}

// The program under strace: the calls of `calls` logged into `log`, and fsync made to fail
// with EIO when `failing_fsync`. LeakSanitizer cannot work under a tracer: it is off there.
RunResult run_traced(const Sandbox& box, const std::string& log, bool failing_fsync, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> command = {"-f", "-y", "-o", log, "-e", "trace=fsync,rename,renameat,renameat2",
                                        "-E", std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                                                  "detect_leaks=0"};
    if (failing_fsync) command.insert(command.end(), {"-e", "inject=fsync:error=EIO"});
    command.push_back(TARNWICK_EXE);
    command.insert(command.end(), args.begin(), args.end());
    return box.run_program("/usr/bin/strace", command, env);
}

struct SyncCase {
    std::string title;
    std::vector<std::string> args;
    std::string keys, temporary, name;
};

std::string describe(const SyncCase& c) { return c.title; }

const SyncCase SYNC_CASES[] = {
    {.title = "save", .args = {"-s", "out.rom"}, .keys = "yx", .temporary = "out.$$0", .name = "out.rom"},
    {.title = "backup", .args = {"new.rom"}, .keys = "yynx", .temporary = "vga.$$0", .name = "vga.rom"},
};

// The file is on the disk before it takes the name: its temporary is synced, then renamed.
TEST(SaveE2eTest, TheTemporaryIsSyncedBeforeItTakesTheName) {
    testing_support::for_each_case(SYNC_CASES, [](const SyncCase& c) {
        Sandbox box;
        const auto card = card_in(box);
        box.write("new.rom", image(80, 0x90));
        box.write(c.name, "old");
        const RunResult r = run_traced(box, box.path("calls.txt"), false, c.args, {card, {"TARNWICK_SIM_KEYS", c.keys}});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(box.read(c.name), card_bios());
        const std::string calls = box.read("calls.txt");
        const size_t synced = calls.find(c.temporary + ">) = 0");
        const size_t renamed = calls.find("\"" + c.temporary + "\", ");
        EXPECT_NE(synced, std::string::npos) << calls;
        EXPECT_NE(renamed, std::string::npos) << calls;
        EXPECT_LT(synced, renamed) << calls;
    });
}

// A sync that fails is a write that failed: the old file stays, the temporary goes.
TEST(SaveE2eTest, ASyncThatFailsLeavesTheOldFile) {
    testing_support::for_each_case(SYNC_CASES, [](const SyncCase& c) {
        Sandbox box;
        const auto card = card_in(box);
        box.write("new.rom", image(80, 0x90));
        box.write(c.name, "old");
        const RunResult r = run_traced(box, box.path("calls.txt"), true, c.args,
                                       {card, {"TARNWICK_SIM_KEYS", c.keys}, {"TARNWICK_SIM_SCREENS", box.path("s.txt")}});
        EXPECT_EQ(r.exit_code, c.args[0] == "-s" ? 8 : 0) << r.out << r.err;
        const std::string screen = last_screen(box.read("s.txt"));
        EXPECT_NE(screen.find(c.name + "... write error, " + c.name), std::string::npos) << screen;
        EXPECT_NE(screen.find("not saved!"), std::string::npos) << screen;
        EXPECT_EQ(box.read(c.name), "old");
        EXPECT_FALSE(std::filesystem::exists(box.path(c.temporary)));
    });
}

struct ShownNameCase {
    std::string title;
    std::vector<std::string> args;
    std::function<void(Sandbox&)> make;
    std::string keys;
    int exit_code;
    std::vector<std::string> shown;
};

std::string describe(const ShownNameCase& c) { return c.title; }

void nothing(Sandbox&) {}

// A control character in a file name shows as '?' in every message that names the file,
// as it does in the title: none moves the cursor or ends a line.
TEST(SaveE2eTest, ControlCharactersInNamesShowAsQuestionMarks) {
    const ShownNameCase cases[] = {
        {.title = "missing image",
         .args = {"-v", "no\tsuch.rom"},
         .make = nothing,
         .keys = "x",
         .exit_code = 2,
         .shown = {"no?such.rom not found!"}},
        {.title = "saved",
         .args = {"-s", "new\x01.rom"},
         .make = nothing,
         .keys = "x",
         .exit_code = 0,
         .shown = {"Saving BIOS image to file new?.rom... Succeed"}},
        {.title = "asked about",
         .args = {"-s", "old\x1b.rom"},
         .make = [](Sandbox& box) { box.write("old\x1b.rom", "old"); },
         .keys = "nx",
         .exit_code = 0,
         .shown = {"old?.rom already exist, overwrite it ? (y/n)n"}},
        {.title = "cannot create",
         .args = {"-s", "no\rdir/out.rom"},
         .make = nothing,
         .keys = "x",
         .exit_code = 8,
         .shown = {"Cannot create no?dir/out.rom!"}},
        {.title = "write error",
         .args = {"-s", "full\b.rom"},
         .make = [](Sandbox& box) { box.limit_file_size(0, false); },
         .keys = "x",
         .exit_code = 8,
         .shown = {"file full?.rom... write error, full?."}},
        {.title = "temporaries in the way",
         .args = {"-s", "t\t.rom"},
         .make = [](Sandbox& box) {
             for (char digit = '0'; digit <= '9'; ++digit) box.write(std::string("t\t.$$") + digit, "");
         },
         .keys = "x",
         .exit_code = 8,
         .shown = {"Cannot create t?.rom:", "remove the old temporaries t?.$$0 to .$$9!"}},
    };
    testing_support::for_each_case(cases, [](const ShownNameCase& c) {
        Sandbox box;
        const auto card = card_in(box);
        c.make(box);
        // The screens go to standard output: a file size limit holds for the program's files only.
        const RunResult r = box.run(c.args, {card, {"TARNWICK_SIM_KEYS", c.keys}, {"TARNWICK_SIM_SCREENS", "/dev/stdout"}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        for (const std::string& line : c.shown) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    });
}

// ---- only real files ------------------------------------------------------------------------

struct NotAFileCase {
    std::string title;
    std::vector<std::string> args;
    int exit_code;
    std::string says;
};

std::string describe(const NotAFileCase& c) { return c.title; }

// A FIFO with no writer, a directory and a device node, as the image and as the save target:
// refused at the open as a missing file is, at once, and left as they were.
TEST(OnlyRealFilesE2eTest, FifosDirectoriesAndDevicesAreRefusedAtTheOpen) {
    Sandbox box;
    ASSERT_EQ(mkfifo(box.path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(box.path("folder"));
    const bool have_device = mknod(box.path("myfull").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    std::vector<NotAFileCase> cases = {
        {"image FIFO", {"-v", "fifo"}, 2, "fifo not found!"},
        {"image directory", {"-v", "folder"}, 2, "folder not found!"},
        {"save into a FIFO", {"-s", "fifo"}, 8, "Cannot create fifo!"},
        {"save over a directory", {"-s", "folder"}, 8, "Cannot create folder!"},
    };
    if (have_device) {
        cases.push_back({"image device", {"-v", "myfull"}, 2, "myfull not found!"});
        cases.push_back({"save into a device", {"-s", "myfull"}, 8, "Cannot create myfull!"});
    }
    testing_support::for_each_case(cases, [&](const NotAFileCase& c) {
        const RunResult r = box.run(c.args, {{"TARNWICK_SIM_KEYS", "yx"}, {"TARNWICK_SIM_SCREENS", "/dev/stdout"}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    });
    struct stat st {};
    EXPECT_TRUE(stat(box.path("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(box.path("folder")));
    if (have_device) {
        EXPECT_TRUE(stat(box.path("myfull").c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    } else {
        GTEST_LOG_(INFO) << "no device node could be made here: its cases were not run";
    }
}

// The card and its state file are the machine's hardware: -s naming either leaves the chip
// as it was.
TEST(OnlyRealFilesE2eTest, SaveNamingTheCardFileLeavesTheChip) {
    Sandbox box;
    const std::string chip = bytes_of(rombuild::build_demo_chip());
    box.write("card.bin", chip);
    const auto case_name = [&](const std::string name) { return testing::PrintToString(name); };
    testing_support::for_each_case({"card.bin", "card.bin.state"}, case_name, [&](const std::string name) {
        const std::string state_before = box.read("card.bin.state");
        const RunResult r = box.run({"-s", name}, {{"TARNWICK_SIM_CARD", box.path("card.bin")},
                                                   {"TARNWICK_SIM_KEYS", "yx"},
                                                   {"TARNWICK_SIM_SCREENS", "/dev/stdout"}});
        EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
        EXPECT_NE(r.out.find("Cannot create"), std::string::npos) << r.out;
        EXPECT_EQ(box.read("card.bin"), chip);
        if (!state_before.empty()) {
            EXPECT_EQ(box.read("card.bin.state"), state_before);
        }
    });
}

// ---- the simulator's files ------------------------------------------------------------------

// A card on a full disk: the first write that the card file or its state file refuses ends
// the run with 124 and that file's name, before any "completed". With SDP off, the first
// write the program makes turns it on, and the state goes first.
TEST(SimFilesE2eTest, CardWriteThatFailsEndsTheRunWith124) {
    struct Case {
        std::string state, says;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.state); };
    testing_support::for_each_case({Case{"sdp=on\nboot-blocks-locked=none\n", "cannot write the card file "},
                                    Case{"sdp=off\nboot-blocks-locked=none\n", "cannot write the card state file "}},
                                   case_name, [&](const Case& c) {
        Sandbox box;
        box.write("new.rom", image(80, 0x90));
        box.write("card.bin", bytes_of(rombuild::build_demo_chip()));
        box.write("card.bin.state", c.state);
        box.limit_file_size(0, false);
        const RunResult r =
            box.run({"-v", "new.rom"}, {{"TARNWICK_SIM_CARD", box.path("card.bin")}, {"TARNWICK_SIM_KEYS", "ny"}});
        EXPECT_EQ(r.exit_code, SIM_EXIT_FILE_FAILED) << r.err;
        EXPECT_NE(r.err.find(c.says + box.path("card.bin")), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("completed"), std::string::npos) << r.out;
        EXPECT_EQ(box.read("card.bin.state"), c.state);
    });
}

// The trace, the screens and the printer on a full disk (/dev/full) end the run with 124
// and say which.
TEST(SimFilesE2eTest, OutputFileThatFailsEndsTheRunWith124) {
    const auto case_name = [&](const char* variable) { return testing::PrintToString(variable); };
    testing_support::for_each_case({"TARNWICK_SIM_TRACE", "TARNWICK_SIM_SCREENS"},
                                   case_name, [&](const char* variable) {
        Sandbox box;
        const RunResult r = box.run({"-s", "out.rom"}, {{variable, "/dev/full"}, {"TARNWICK_SIM_KEYS", "x"}});
        EXPECT_EQ(r.exit_code, SIM_EXIT_FILE_FAILED) << r.err;
        EXPECT_NE(r.err.find(std::string(variable) + ": cannot write /dev/full"), std::string::npos) << r.err;
    });
}

// Keys piped in that the program ignores bring back a screen that did not change: it is not
// written again, so the output grows with the screens, not with the keys.
TEST(SimFilesE2eTest, PipedKeysTheProgramIgnoresDoNotRepeatTheScreen) {
    Sandbox box;
    box.write("new.rom", image(80, 0x90));
    const std::string ignored(20'000, 'q');
    const RunResult r = box.run({"new.rom"}, {}, ignored + "nn x");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_LT(r.out.size(), 40'000u) << "a few screens, not one per key";
    EXPECT_NE(r.out.find("Do you really want to update the VGA bios? (y/n)n"), std::string::npos);
}

// ---- ulimit -f, one card per run, a card left in ID mode ----------------------------------

// A card whose BIOS is `units` of 512 bytes, the rest of the chip erased.
std::string card_with(const std::string& bios) { return bios + std::string(131072 - bios.size(), '\xFF'); }

struct ShellLimitCase {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string keys;
    int exit_code;
    std::string says;  // on standard error, or the screens
};

std::string describe(const ShellLimitCase& c) { return c.name; }

// Under `ulimit -f 16` from a shell, every executable takes the limit as a full disk: a save
// fails with 8 and keeps the old file, the card's write ends the run with 124, romtool's
// fix-checksum with its own code; none dies by SIGXFSZ (153), and no temporary is left.
TEST(SimFilesE2eTest, UlimitFFailsTheWriteInsteadOfKillingTheRun) {
    const std::string big = image(64, 0x44);  // 32 KB, past the 16 KB limit
    testing_support::for_each_case(
        std::vector<ShellLimitCase>{
            {"a save", TARNWICK_EXE, {"-s", "out.rom"}, "yx", 8, "write error, "},
            {"the card", TARNWICK_EXE, {"new.rom"}, "ny", SIM_EXIT_FILE_FAILED, "cannot write the card file "},
            {"fix-checksum", ROMTOOL_EXE, {"fix-checksum", "out.rom"}, "", 8, "cannot write out.rom"},
        },
        [&](const ShellLimitCase& c) {
            Sandbox box;
            std::string odd = big;
            odd[100] = char(odd[100] + 1);  // a byte sum for fix-checksum to mend
            box.write("out.rom", odd);
            box.write("new.rom", image(64, 0x55));
            const std::string card = card_with(big);
            box.write(".card.bin", card);
            box.write(".card.bin.state", "sdp=on\nboot-blocks-locked=none\n");
            box.limit_file_size_in_shell(16);
            const RunResult r = box.run_program(c.program, c.args,
                                                {{"TARNWICK_SIM_CARD", box.path(".card.bin")},
                                                 {"TARNWICK_SIM_KEYS", c.keys},
                                                 {"TARNWICK_SIM_SCREENS", box.path(".screens")}});
            EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
            EXPECT_NE((r.err + r.out + box.read(".screens")).find(c.says), std::string::npos) << r.out << r.err;
            EXPECT_EQ(box.read("out.rom"), odd) << "the old file as it was";
            std::vector<std::string> names = names_in(box);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"new.rom", "out.rom"})) << "no temporary left";
        });
}

// Two runs on one card: while the first waits for a key with the card in its hands, a
// second writer and romtool card are refused at once with 120, touching neither the card
// nor its state; the first then writes its image whole.
TEST(SimFilesE2eTest, ASecondRunOnACardInUseIsRefusedAndTouchesNothing) {
    Sandbox box;
    const std::string first = image(64, 0x61), second = image(64, 0x62);
    box.write("first.rom", first);
    box.write("second.rom", second);
    box.write("card.bin", bytes_of(rombuild::build_demo_chip()));
    box.write("card.bin.state", "sdp=on\nboot-blocks-locked=none\n");
    const std::string script =
        "mkfifo keys\n"
        "TARNWICK_SIM_SCREENS=first.screens \"$TARNWICK\" first.rom < keys > first.out 2>&1 & first=$!\n"
        "exec 3> keys\n"
        "while [ ! -s first.screens ]; do sleep 0.05; done\n"  // the first waits for a key
        "cat card.bin card.bin.state > before\n"
        "TARNWICK_SIM_KEYS=ny \"$TARNWICK\" second.rom 2> second.err; echo \"second=$?\"\n"
        "TARNWICK_SIM_KEYS= \"$ROMTOOL\" card 2> romtool.err; echo \"romtool=$?\"\n"
        "cat card.bin card.bin.state > after\n"
        "printf ny >&3; exec 3>&-\n"
        "wait $first; echo \"first=$?\"\n";
    const RunResult r = box.run_program("/bin/bash", {"-c", script},
                                        {{"TARNWICK", TARNWICK_EXE},
                                         {"ROMTOOL", ROMTOOL_EXE},
                                         {"TARNWICK_SIM_CARD", box.path("card.bin")}});
    EXPECT_NE(r.out.find("second=120"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("romtool=120"), std::string::npos) << r.out << r.err;
    const std::string in_use = "the card file " + box.path("card.bin") + " is in use by another run";
    EXPECT_NE(box.read("second.err").find(in_use), std::string::npos) << box.read("second.err");
    EXPECT_NE(box.read("romtool.err").find(in_use), std::string::npos) << box.read("romtool.err");
    EXPECT_EQ(box.read("after"), box.read("before")) << "the refused runs touched nothing";
    EXPECT_NE(r.out.find("first=121"), std::string::npos) << r.out << box.read("first.out");
    EXPECT_EQ(box.read("card.bin").substr(0, first.size()), first) << "the first run's image, whole";
}

// A file the program saved under the name of the card state's temporary is left as it was
// when the simulator replaces the state.
TEST(SimFilesE2eTest, AFileSavedUnderTheStateTemporarysNameIsKept) {
    Sandbox box;
    box.write("new.rom", image(16, 0x00));  // a zero word at 18h: no PCI data
    box.write("card.bin", bytes_of(rombuild::build_demo_chip()));
    box.write("card.bin.state", "sdp=off\nboot-blocks-locked=none\n");
    const std::pair<std::string, std::string> card{"TARNWICK_SIM_CARD", box.path("card.bin")};
    ASSERT_EQ(box.run({"-s", "card.bin.state.new"}, {card, {"TARNWICK_SIM_KEYS", "x"}}).exit_code, 0);
    const std::string saved = box.read("card.bin.state.new");
    ASSERT_EQ(saved, card_bios());
    // The write turns protection on: the state is replaced.
    const RunResult r = box.run({"new.rom"}, {card, {"TARNWICK_SIM_KEYS", "nyx"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(box.read("card.bin.state").find("sdp=on\n"), std::string::npos);
    EXPECT_EQ(box.read("card.bin.state.new"), saved);
}

// A state file that cannot be made at start (a full disk) ends the run with 124, not as a
// setting the simulator cannot use.
TEST(SimFilesE2eTest, AStateFileThatCannotBeMadeEndsTheRunWith124) {
    Sandbox box;
    box.write("card.bin", bytes_of(rombuild::build_demo_chip()));
    box.limit_file_size(0, false);
    const RunResult r = box.run({"-s", "out.rom"}, {{"TARNWICK_SIM_CARD", box.path("card.bin")}, {"TARNWICK_SIM_KEYS", "x"}});
    EXPECT_EQ(r.exit_code, SIM_EXIT_FILE_FAILED) << r.err;
    EXPECT_NE(r.err.find("card state file " + box.path("card.bin.state")), std::string::npos) << r.err;
}

struct IdModeCase {
    std::string chip;
    std::vector<std::string> args;
    std::string keys;
};

std::string describe(const IdModeCase& c) { return c.chip + " " + c.args[0]; }

// A card left in ID mode with its protection off, its array holding F0 at 5555 and 55 at
// 2AAA: a save and a declined update on every chip leave the card file byte for byte as
// it was, and the save holds the BIOS, not ID codes.
TEST(SimFilesE2eTest, ACardLeftInIdModeComesOutOfAnyRunUnchanged) {
    std::vector<IdModeCase> cases;
    for (const char* chip : {"sst29ee010", "w29ee011", "at29c010a"}) {
        cases.push_back({chip, {"-s", "out.rom"}, "x"});
        cases.push_back({chip, {"new.rom"}, "nnx"});
    }
    testing_support::for_each_case(cases, [](const IdModeCase& c) {
        Sandbox box;
        std::string chip = bytes_of(rombuild::build_demo_chip());
        chip[0x5555] = '\xF0';
        chip[0x2AAA] = '\x55';
        box.write("card.bin", chip);
        box.write("card.bin.state", "sdp=off\nboot-blocks-locked=none\nmode=id\n");
        box.write("new.rom", image(16, 0x00));  // a zero word at 18h: no PCI data
        const RunResult r = box.run(c.args, {{"TARNWICK_SIM_CARD", box.path("card.bin")},
                                             {"TARNWICK_SIM_CHIP", c.chip},
                                             {"TARNWICK_SIM_KEYS", c.keys}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(box.read("card.bin") == chip) << "the card byte for byte as it was";
        EXPECT_NE(box.read("card.bin.state").find("mode=read\n"), std::string::npos) << "left in read mode";
        if (c.args[0] == "-s") {
            EXPECT_EQ(box.read("out.rom"), chip.substr(0, uint8_t(chip[2]) * 512u));
        }
    });
}

// A chip that never takes the ID exit: the run ends with 7 and says so before the screen is
// taken over, nothing saved, the card as it was, on every chip and from either mode.
TEST(SimFilesE2eTest, AChipThatDoesNotLeaveItsIdModeEndsTheRunWith7) {
    std::vector<IdModeCase> cases;
    for (const char* chip : {"sst29ee010", "w29ee011", "at29c010a"})
        for (const char* mode : {"read", "id"}) cases.push_back({chip, {"-s", "out.rom", mode}, "x"});
    testing_support::for_each_case(cases, [](const IdModeCase& c) {
        Sandbox box;
        const std::string chip = bytes_of(rombuild::build_demo_chip());
        box.write("card.bin", chip);
        box.write("card.bin.state", "sdp=off\nboot-blocks-locked=none\nmode=" + c.args[2] + "\n");
        const RunResult r = box.run({c.args[0], c.args[1]}, {{"TARNWICK_SIM_CARD", box.path("card.bin")},
                                                             {"TARNWICK_SIM_CHIP", c.chip},
                                                             {"TARNWICK_SIM_FAULT", "ignore-id-exit"},
                                                             {"TARNWICK_SIM_KEYS", c.keys},
                                                             {"TARNWICK_SIM_SCREENS", "/dev/stdout"}});
        // Said in the work window without the video BIOS, which a chip showing its codes
        // does not hold (a call to it would end the run with 125).
        EXPECT_EQ(r.exit_code, 7) << r.out << r.err;
        EXPECT_NE(r.out.find("The flash chip did not leave its ID mode."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Turn the PC off and on again to reset the chip."), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(box.path("out.rom"))) << "nothing saved";
        EXPECT_TRUE(box.read("card.bin") == chip);
    });
}

}  // namespace
