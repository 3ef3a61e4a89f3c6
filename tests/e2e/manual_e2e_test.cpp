// TARNWICK.TXT, the manual as the build writes it for DOS: a text that DOS's TYPE and EDIT
// show as written in 80 columns, that explains every exit code the README lists, and that
// shows the usage the program prints.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::file_bytes;

// The lines of a text, without their ends (LF, or CR LF).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Code page 437 shows 20h-7Eh and 80h-FFh as characters; below 20h DOS's console acts on
// some (tab, bell, Ctrl+Z ends TYPE) and shows the others as symbols, 7Fh as a house.
bool shows_as_written(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c >= 0x80; }

constexpr size_t MANUAL_COLUMNS = 79;  // an 80th character would wrap on an 80-column screen

TEST(ManualE2eTest, IsACodePage437TextWithCrLfLinesOfAtMost79Columns) {
    const std::string text = file_bytes(MANUAL_TXT);
    ASSERT_FALSE(text.empty()) << MANUAL_TXT;
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line is ended";
    size_t line = 1, column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "line " << line << ": CR without LF";
            ++i;
            ++line;
            column = 0;
            continue;
        }
        ASSERT_NE(c, '\n') << "line " << line << ": LF without CR";
        ASSERT_TRUE(shows_as_written(c)) << "line " << line << ", column " << column + 1 << ": byte " << int(c);
        ++column;
        ASSERT_LE(column, MANUAL_COLUMNS) << "line " << line << " is longer";
    }
}

// The codes of the README's exit-code table, less the simulator's own.
std::set<int> readme_program_exit_codes() {
    const std::vector<std::string> lines = lines_of(file_bytes(README_MD));
    std::set<int> codes;
    const std::regex row(R"(\|\s*(\d+)\s*\|\s*(.*)\|\s*)");
    bool in_section = false;
    for (const std::string& line : lines) {
        if (line.rfind("#", 0) == 0) in_section = line == "### Exit codes";
        std::smatch m;
        if (in_section && std::regex_match(line, m, row) && m[2].str().rfind("(simulator)", 0) != 0)
            codes.insert(std::stoi(m[1]));
    }
    return codes;
}

// The codes the manual's section on exit codes explains: a code to the left, its
// explanation two spaces after it.
std::set<int> manual_exit_codes() {
    const std::vector<std::string> lines = lines_of(file_bytes(MANUAL_TXT));
    std::set<int> codes;
    const std::regex heading(R"(\d+\. [A-Z].*)");
    const std::regex code_line(R"( {1,3}(\d{1,3})  \S.*)");
    bool in_section = false;
    for (const std::string& line : lines) {
        if (std::regex_match(line, heading)) in_section = line.find("EXIT CODES") != std::string::npos;
        std::smatch m;
        if (in_section && std::regex_match(line, m, code_line)) codes.insert(std::stoi(m[1]));
    }
    return codes;
}

TEST(ManualE2eTest, ExplainsEveryExitCodeOfTheReadme) {
    const std::set<int> readme = readme_program_exit_codes();
    ASSERT_GE(readme.size(), 10u) << "the README's table under \"### Exit codes\" was not found";
    const std::set<int> manual = manual_exit_codes();
    for (const int code : readme) EXPECT_TRUE(manual.count(code)) << "exit code " << code << " is not in the manual";
}

TEST(ManualE2eTest, ShowsTheUsageTheProgramPrints) {
    const e2e::Sandbox box;
    const e2e::RunResult r = box.run({});
    ASSERT_EQ(r.exit_code, 0);
    const std::vector<std::string> usage = lines_of(r.out);
    ASSERT_EQ(usage.size(), 6u) << r.out;
    std::string block;
    for (const std::string& line : usage) block += "  " + line + "\r\n";
    EXPECT_NE(file_bytes(MANUAL_TXT).find(block), std::string::npos) << "the manual lacks, indented by two:\n" << r.out;
}

// Each option the usage lists ("  S: ...") is shown in use in the manual, as -s or /S, in
// either case, outside the usage block itself.
TEST(ManualE2eTest, DescribesEveryOptionLetterOfTheUsage) {
    const e2e::Sandbox box;
    const e2e::RunResult r = box.run({});
    const std::string manual = file_bytes(MANUAL_TXT);
    const std::regex option_line(R"(  ([A-Z]): .*)");
    int letters = 0;
    for (const std::string& line : lines_of(r.out)) {
        std::smatch m;
        if (!std::regex_match(line, m, option_line)) continue;
        ++letters;
        const std::string letter = m[1];
        const std::regex in_use("[-/]" + letter + R"(\b)", std::regex::icase);
        EXPECT_TRUE(std::regex_search(manual, in_use)) << "the manual never shows option " << letter << " in use";
    }
    EXPECT_GE(letters, 3) << r.out;
}

}  // namespace
