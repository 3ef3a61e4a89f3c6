// The window library's demos as the README has them run: each program headless with the
// settings and key script of its README line, its last screen compared with what it must
// show, the screen given back at the end, its output and exit code. In the sanitizer build
// a demo that reads freed memory or leaks fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::Sandbox;
using Env = std::vector<std::pair<std::string, std::string>>;

std::string read_source(const std::string& relative) {
    return testing_support::file_bytes(std::string(TARNWICK_SOURCE_DIR) + "/" + relative);
}

// The settings of the README's command for `program`: the NAME=VALUE words before
// `build/release/examples/<program>` in its command line of the library-demo section (a
// value in single quotes may hold blanks).
Env readme_settings(const std::string& program) {
    const std::string readme = read_source("README.md");
    const size_t section = readme.find("## Library demos");
    EXPECT_NE(section, std::string::npos) << "the README has no library-demo section";
    // The command, not the program's name that opens its paragraph: settings come first.
    const std::string target = "build/release/examples/" + program + "`";
    size_t at = readme.find(target, section);
    while (at != std::string::npos && readme[at - 1] == '`') at = readme.find(target, at + 1);
    EXPECT_NE(at, std::string::npos) << "the README shows no command for " << program;
    if (section == std::string::npos || at == std::string::npos) return {};
    const size_t line = readme.rfind('`', at - 1);
    const std::string words = readme.substr(line + 1, at - line - 1);
    Env env;
    const std::regex setting("([A-Z_]+)=('([^']*)'|([^ ]*)) *");
    for (std::sregex_iterator it(words.begin(), words.end(), setting), end; it != end; ++it)
        env.emplace_back((*it)[1], (*it)[3].matched ? (*it)[3].str() : (*it)[4].str());
    return env;
}

std::string setting(const Env& env, const std::string& name) {
    for (const auto& [key, value] : env)
        if (key == name) return value;
    return "";
}

struct Screen {
    std::string header;
    std::vector<std::string> rows;  // 25, trailing blanks dropped
};

// The screens of a TARNWICK_SIM_SCREENS log, in order.
std::vector<Screen> screens_of(const std::string& log) {
    std::vector<Screen> screens;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("--- screen ", 0) == 0) {
            screens.push_back({line, {}});
        } else if (!screens.empty()) {
            line.erase(line.find_last_not_of(' ') + 1);
            screens.back().rows.push_back(line);
        }
    }
    return screens;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

struct ScreenDemo {
    const char* program;
    const char* exe;
    const char* output;  // standard output, whole
    const char* errors;  // standard error, whole: the bells of refused input, nothing else
};

const ScreenDemo SCREEN_DEMOS[] = {
    {"windows_demo", WINDOWS_DEMO_EXE, "windows demo: the screen is given back as it was.\n", ""},
    // The count 12 is out of its range: the range message rings the bell once.
    {"forms_demo", FORMS_DEMO_EXE, "forms demo: form accepted, count 7, sum 7\n", "\a"},
    {"menu_demo", MENU_DEMO_EXE, "menu demo: the menus closed with 0x2D00, last fruit Pear\n", ""},
};

std::string describe(const ScreenDemo& demo) { return demo.program; }

// The last screen before the demo ends (its final key wait) is the one of
// tests/e2e/demo_screens; at the exit the screen is given back as the program found it, the
// blank screen of a PC just switched on.
TEST(DemosE2e, EachScreenDemoShowsWhatItMustWithItsReadmeKeys) {
    testing_support::for_each_case(SCREEN_DEMOS, [](const ScreenDemo& demo) {
        const Env env = readme_settings(demo.program);
        ASSERT_FALSE(setting(env, "TARNWICK_SIM_KEYS").empty());
        const std::string log_name = setting(env, "TARNWICK_SIM_SCREENS");
        ASSERT_FALSE(log_name.empty());
        Sandbox box;
        const e2e::RunResult r = box.run_program(demo.exe, {}, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, demo.errors);
        EXPECT_EQ(r.out, demo.output);
        const std::vector<Screen> screens = screens_of(box.read(log_name));
        ASSERT_GE(screens.size(), 2u);
        const Screen& last_wait = screens[screens.size() - 2];
        const Screen& at_exit = screens.back();
        EXPECT_NE(last_wait.header.find(": key wait,"), std::string::npos) << last_wait.header;
        EXPECT_EQ(joined(last_wait.rows), read_source(std::string("tests/e2e/demo_screens/") + demo.program + ".txt"));
        EXPECT_NE(at_exit.header.find(": exit,"), std::string::npos) << at_exit.header;
        EXPECT_EQ(joined(at_exit.rows), std::string(25, '\n')) << "the screen is not given back";
    });
}

// The report demo prints the same paged report to the simulated printer and to REPORT.TXT:
// the printer setup command first, a header on each of its six pages, each page but the
// last ended by its footer and a form feed, every item once, the total under a rule.
TEST(DemosE2e, ReportDemoPrintsItsPagedReportToPrinterAndFile) {
    const Env env = readme_settings("report_demo");
    const std::string printer = setting(env, "TARNWICK_SIM_PRINTER");
    ASSERT_FALSE(printer.empty());
    Sandbox box;
    const e2e::RunResult r = box.run_program(REPORT_DEMO_EXE, {}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "report demo: 6 pages of 240 items to the printer\n"
              "report demo: 6 pages of 240 items to REPORT.TXT\n");
    const std::string printed = box.read(printer);
    EXPECT_EQ(box.read("REPORT.TXT"), printed);
    EXPECT_EQ(printed.rfind("~L66X10D4T24G2;", 0), 0u) << "the setup command comes first";

    std::map<int, int> items;
    int headers = 0, footers = 0, form_feeds = 0;
    const std::regex item_line("^ +([0-9]+)  [a-z].*");
    for (const std::string& line : lines_of(printed)) {
        std::smatch m;
        if (line.find("STOCK LIST") != std::string::npos) ++headers;
        if (line.find("continued on page") != std::string::npos) ++footers;
        form_feeds += int(std::count(line.begin(), line.end(), '\f'));
        if (std::regex_match(line, m, item_line)) ++items[std::stoi(m[1])];
    }
    EXPECT_EQ(headers, 6);
    EXPECT_EQ(footers, 5);
    EXPECT_EQ(form_feeds, 5);
    ASSERT_EQ(items.size(), 240u);
    EXPECT_EQ(items.begin()->first, 1);
    EXPECT_EQ(items.rbegin()->first, 240);
    for (const auto& [item, count] : items) EXPECT_EQ(count, 1) << "item " << item;
    EXPECT_NE(printed.find("total value"), std::string::npos);
}

}  // namespace
