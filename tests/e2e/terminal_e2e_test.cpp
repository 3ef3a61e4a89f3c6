// The terminal front end as a person at a terminal meets it, in a detached tmux session:
// box characters and Big5 text in their cells, keys reaching the program, the terminal
// given back as it was however the program ends, a terminal too small for the screen.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tests/support/table.h"

namespace {

using e2e::Sandbox;

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// `cells` terminal columns of `line` from `column` on, wide characters counting two.
std::string cells_of(const std::string& line, int column, int cells) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::string picked;
    std::mbstate_t state{};
    int at = 0;
    for (size_t i = 0; i < line.size() && at < column + cells;) {
        wchar_t wide;
        const size_t size = std::mbrtowc(&wide, line.data() + i, line.size() - i, &state);
        if (size == 0 || size > line.size() - i) break;
        if (at >= column) picked.append(line, i, size);
        at += std::max(wcwidth(wide), 1);
        i += size;
    }
    return picked;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A tmux server of its own running one program in a pane of a given size; the pane's shell
// records the terminal's settings before and after it and says how it ended.
class TmuxPane {
public:
    TmuxPane(const Sandbox& box, const std::string& program, int width, int height)
        : socket_(box.path("tmux.socket")) {
        const std::string script = "cd " + shell_quoted(box.dir()) + " && stty -g > stty.before; env -u TARNWICK_SIM_KEYS HOME=" +
                                   shell_quoted(box.dir()) + " LANG=C.UTF-8 " + program +
                                   "; echo \"ended with $?\"; stty -g > stty.after; exec sleep 600";
        tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             shell_quoted(script));
    }
    ~TmuxPane() { tmux("kill-server"); }

    std::string tmux(const std::string& arguments) const {
        return output_of("tmux -S " + shell_quoted(socket_) + " " + arguments + " 2>&1");
    }
    std::string screen() const { return tmux("capture-pane -p"); }
    std::vector<std::string> rows() const { return lines_of(screen()); }
    void keys(const std::string& names) const { tmux("send-keys " + names); }
    // "x,y" of the pane's cursor, and whether it shows.
    std::string cursor() const { return tmux("display-message -p '#{cursor_x},#{cursor_y},#{cursor_flag}'"); }

    // Waits, up to a generous limit, for the screen to satisfy `ready`.
    bool wait_for(const std::function<bool(const std::string&)>& ready) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            if (ready(screen())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_text(const std::string& text) const {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

private:
    std::string socket_;  // in the sandbox, so that it goes with it
};

#define SKIP_WITHOUT_TMUX() \
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)"

const std::string PROBE = TERMINAL_PROBE_EXE;

// What the probe stores: rows 2-5, columns 10-29.
void expect_probe_screen(const TmuxPane& pane) {
    const std::vector<std::string> rows = pane.rows();
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(cells_of(rows[2], 10, 20), "┌──────────────────┐");
    EXPECT_EQ(cells_of(rows[3], 10, 20), "│Hello, terminal   │");
    EXPECT_EQ(cells_of(rows[4], 10, 20), "│中文視窗          │");
    EXPECT_EQ(cells_of(rows[4], 11, 2), "中");
    EXPECT_EQ(cells_of(rows[4], 17, 2), "窗");
    EXPECT_EQ(cells_of(rows[5], 10, 20), "└──────────────────┘");
}

void expect_terminal_given_back(const Sandbox& box, const TmuxPane& pane, const std::string& ended) {
    ASSERT_TRUE(pane.wait_for_text("ended with")) << pane.screen();
    EXPECT_NE(pane.screen().find(ended), std::string::npos) << pane.screen();
    EXPECT_TRUE(pane.wait_for([&](const std::string&) { return !box.read("stty.after").empty(); }));
    EXPECT_EQ(box.read("stty.after"), box.read("stty.before"));
    // The program's own screen is gone: the pane shows the shell's again.
    EXPECT_EQ(pane.screen().find("Hello, terminal"), std::string::npos) << pane.screen();
}

TEST(TerminalE2eTest, BoxCharactersBig5AndTheCursorInTheirCells) {
    SKIP_WITHOUT_TMUX();
    Sandbox box;
    TmuxPane pane(box, PROBE, 100, 30);
    ASSERT_TRUE(pane.wait_for_text("Hello, terminal")) << pane.screen();
    expect_probe_screen(pane);
    EXPECT_EQ(pane.cursor(), "16,3,1\n");
    // Before the take-over the program's output reached the terminal; now the screen is
    // the machine's alone.
    EXPECT_EQ(pane.screen().find("before the take-over"), std::string::npos);
    pane.keys("Escape");
    expect_terminal_given_back(box, pane, "ended with 0");
}

TEST(TerminalE2eTest, KeysReachTheProgramAsBiosKeyWordsAndItsOutputAfterwards) {
    SKIP_WITHOUT_TMUX();
    Sandbox box;
    TmuxPane pane(box, PROBE + " keys", 100, 30);
    ASSERT_TRUE(pane.wait_for_text("Hello, terminal")) << pane.screen();
    struct Key {
        const char* tmux_name;
        const char* reported;
    };
    const Key keys[] = {
        {"a", "key 1E61"},     {"Z", "key 2C5A"},     {"7", "key 0837"},     {"Enter", "key 1C0D"},
        {"Tab", "key 0F09"},   {"BSpace", "key 0E08"}, {"Up", "key 4800"},    {"Down", "key 5000"},
        {"Left", "key 4B00"},  {"Right", "key 4D00"}, {"Home", "key 4700"},  {"End", "key 4F00"},
        {"IC", "key 5200"},    {"DC", "key 5300"},    {"PPage", "key 4900"}, {"NPage", "key 5100"},
        {"F1", "key 3B00"},    {"F10", "key 4400"},   {"C-Left", "key 7300"}, {"C-Right", "key 7400"},
        {"C-Home", "key 7700"}, {"C-End", "key 7500"}, {"M-x", "key 2D00"},  {"C-c", "key 2E03"},
    };
    for (const Key& key : keys) pane.keys(key.tmux_name);
    pane.keys("Escape");
    expect_terminal_given_back(box, pane, "ended with 0");

    // Everything printed while the screen was taken over, in order, after the earlier text.
    const std::string screen = pane.screen();
    size_t at = screen.find("before the take-over");
    ASSERT_NE(at, std::string::npos) << screen;
    const auto case_name = [&](const Key& key) { return testing::PrintToString(key.tmux_name); };
    testing_support::for_each_case(keys, case_name, [&](const Key& key) {
        const size_t next = screen.find(std::string(key.reported) + "\n", at);
        ASSERT_NE(next, std::string::npos) << screen;
        at = next;
    });
    EXPECT_NE(screen.find("standard error while taken over", at), std::string::npos) << screen;
}

TEST(TerminalE2eTest, ExitFromInsideTheProgramGivesTheTerminalBack) {
    SKIP_WITHOUT_TMUX();
    Sandbox box;
    TmuxPane pane(box, PROBE + " exit9", 100, 30);
    ASSERT_TRUE(pane.wait_for_text("Hello, terminal")) << pane.screen();
    pane.keys("q");
    expect_terminal_given_back(box, pane, "ended with 9");
    EXPECT_NE(pane.screen().find("exit 9 after key 1071"), std::string::npos) << pane.screen();
}

TEST(TerminalE2eTest, SignalsGiveTheTerminalBack) {
    SKIP_WITHOUT_TMUX();
    struct Case {
        int signal_number;
        const char* ended;
    };
    const Case cases[] = {{SIGTERM, "ended with 143"}, {SIGHUP, "ended with 129"}};
    const auto name = [](const Case& c) { return std::to_string(c.signal_number); };
    testing_support::for_each_case(cases, name, [&](const Case& c) {
        Sandbox box;
        TmuxPane pane(box, PROBE + " busy", 100, 30);
        ASSERT_TRUE(pane.wait_for_text("Hello, terminal")) << pane.screen();
        ASSERT_TRUE(pane.wait_for([&](const std::string&) { return !box.read("probe.pid").empty(); }));
        ASSERT_EQ(kill(pid_t(std::stoi(box.read("probe.pid"))), c.signal_number), 0);
        expect_terminal_given_back(box, pane, c.ended);
    });
}

TEST(TerminalE2eTest, ATerminalTooSmallShowsAMessageUntilItGrows) {
    SKIP_WITHOUT_TMUX();
    Sandbox box;
    TmuxPane pane(box, PROBE, 60, 20);
    ASSERT_TRUE(pane.wait_for_text("TARNWICK needs an 80x25 terminal; this one is 60x20")) << pane.screen();
    EXPECT_EQ(pane.screen().find("Hello, terminal"), std::string::npos);
    pane.tmux("resize-window -x 100 -y 30");
    ASSERT_TRUE(pane.wait_for_text("Hello, terminal")) << pane.screen();
    expect_probe_screen(pane);
    EXPECT_EQ(pane.screen().find("TARNWICK needs"), std::string::npos);
    pane.keys("Escape");
    expect_terminal_given_back(box, pane, "ended with 0");
}

TEST(TerminalE2eTest, WindowsDemoShowsFramesAndItsBig5Title) {
    SKIP_WITHOUT_TMUX();
    Sandbox box;
    TmuxPane pane(box, WINDOWS_DEMO_EXE, 100, 30);
    ASSERT_TRUE(pane.wait_for_text("Single-line border")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for_text("視窗示範")) << pane.screen();
    const std::vector<std::string> rows = pane.rows();
    ASSERT_GE(rows.size(), 8u);
    // The first window's frame from column 4, the 16-byte border's window over it from
    // column 30 with its Big5 title in the top edge.
    EXPECT_EQ(cells_of(rows[2], 4, 1), "┌");
    EXPECT_EQ(cells_of(rows[2], 43, 1), "┐");
    EXPECT_EQ(cells_of(rows[6], 30, 35), "┌─────────────視窗示範────────────┐");
    EXPECT_EQ(cells_of(rows[6], 44, 2), "視");
    for (int i = 0; i < 8 && pane.screen().find("ended with") == std::string::npos; ++i) {
        pane.keys("Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    expect_terminal_given_back(box, pane, "ended with 0");
}

}  // namespace
