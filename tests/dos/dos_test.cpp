// The DOS build as DOSBox ran it (tests/dos/cases.bat, one launch, the dosbox fixture):
// the records RUNREC left (exit code, screens before and after) and what each program
// printed, read from the drive C: directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/screen_text.h"
#include "tests/dos/programs/runtime_cases.h"

namespace {

const std::string DRIVE = DOS_RUN_DRIVE;

std::string read_file(const std::string& name) {
    std::ifstream in(DRIVE + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool file_exists(const std::string& name) { return std::ifstream(DRIVE + "/" + name).good(); }

struct Record {
    std::string status;  // "exit=N termination=T" or "exec-error=N"
    std::vector<uint8_t> before, after;
};

Record read_record(const std::string& name) {
    const std::string bytes = read_file(name);
    Record r;
    const size_t line_end = bytes.find("\r\n");
    if (line_end == std::string::npos) return r;
    r.status = bytes.substr(0, line_end);
    const size_t pages = line_end + 2;
    if (bytes.size() != pages + 2 * host::TEXT_PAGE_BYTES) return r;
    r.before.assign(bytes.begin() + pages, bytes.begin() + pages + host::TEXT_PAGE_BYTES);
    r.after.assign(bytes.begin() + pages + host::TEXT_PAGE_BYTES, bytes.end());
    return r;
}

std::string page_text(const std::vector<uint8_t>& page) {
    if (page.size() != host::TEXT_PAGE_BYTES) return "(no page)";
    return host::render_text_page(host::TextPage(page.data(), host::TEXT_PAGE_BYTES));
}

const char USAGE_TEXT[] =
    "TARNWICK V1.1   (C) 1997-2026 TARNWICK developers; flash at your own risk\r\n"
    "syntax: tarnwick [-/][options] FileName\r\n"
    "  options:\r\n"
    "  S: save VGA BIOS image into file\r\n"
    "  V: verify VGA BIOS after programming\r\n";

struct UsageCase {
    const char* name;
    const char* command_line;
};

const UsageCase USAGE_CASES[] = {
    {"USAGE0", "TARNWICK.EXE"},           {"USAGES", "TARNWICK.EXE -s"}, {"USAGEX", "TARNWICK.EXE new.rom -x"},
    {"USAGED", "TARNWICK.EXE -"},         {"USAGEL", "TARNWICK.EXE /"},
};

TEST(DosTarnwick, UsageTextAndExitZero) {
    for (const UsageCase& c : USAGE_CASES) {
        SCOPED_TRACE(c.command_line);
        const Record r = read_record(std::string(c.name) + ".REC");
        EXPECT_EQ(r.status, "exit=0 termination=0");
        EXPECT_EQ(read_file(std::string(c.name) + ".OUT"), USAGE_TEXT);
        EXPECT_EQ(r.after, r.before) << page_text(r.after);
    }
}

TEST(DosTarnwick, RomThatIgnoresCommandsEndsWithNoFlashAndGivesTheScreenBack) {
    // TARNWICK.EXE -s SAVED.ROM on DOSBox's own C000, Enter waiting in the BIOS buffer.
    const Record r = read_record("NOFLASH.REC");
    EXPECT_EQ(r.status, "exit=7 termination=0");
    ASSERT_EQ(r.before.size(), host::TEXT_PAGE_BYTES);
    EXPECT_EQ(r.after, r.before) << "before:\n" << page_text(r.before) << "after:\n" << page_text(r.after);
    EXPECT_EQ(read_file("NOFLASH.OUT"), "");
    EXPECT_FALSE(file_exists("SAVED.ROM"));
}

std::vector<std::string> lines_of(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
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
    EXPECT_EQ(read_record("DOSCHECK.REC").status, "exit=0 termination=0");
}

}  // namespace
