// What the terminal front end costs a program that writes a progress line once per byte:
// 50,000 one-character window_printf calls ending in "\r", headless and through the
// terminal front end into a pseudo-terminal, reported as ratios: unpaced, of the host
// times; paced to the wall clock, of the processor times, and how close the loop's wall
// time comes to its virtual time.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "pc/host/headless.h"
#include "pc/host/terminal.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/sim_pc.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

constexpr int PROGRESS_CALLS = 50'000;
constexpr const char* SPINNER = "|/-\\";

// A pseudo-terminal of 100 x 30 whose far side is read and thrown away, so that curses
// never waits for a reader.
class PseudoTerminal {
public:
    PseudoTerminal() {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        openpty(&master_, &slave_, nullptr, nullptr, &size);
        drain_ = std::thread([fd = master_] {
            char buffer[65536];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~PseudoTerminal() {
        close(slave_);  // the reader then sees the end
        drain_.join();
        close(master_);
    }
    int slave() const { return slave_; }

private:
    int master_ = -1, slave_ = -1;
    std::thread drain_;
};

struct Run {
    double cpu_s;      // host processor time of the loop, this thread alone
    double wall_s;     // host time of the loop
    double virtual_s;  // the machine's time over the loop
};

double thread_cpu_s() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The progress loop in a window of the main screen's size, on `machine` (the one behind the
// seam) and its front end.
Run progress_loop(const sim::Machine& machine) {
    screen_open(1, 0x07, 1);
    Window* window = nullptr;
    window_create(&window, WIN_TOP, 6, WIN_LEFT, 10, WIN_HEIGHT, 12, WIN_WIDTH, 60, WIN_END);
    window_show(window);
    const double cpu_start = thread_cpu_s();
    const auto wall_start = std::chrono::steady_clock::now();
    const uint64_t virtual_start_ns = machine.now_ns();
    for (int i = 0; i < PROGRESS_CALLS; ++i) window_printf("%c\r", SPINNER[i % 4]);
    const Run run{thread_cpu_s() - cpu_start,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count(),
                  double(machine.now_ns() - virtual_start_ns) / double(sim::NS_PER_SECOND)};
    screen_close();
    return run;
}

Run headless_run() {
    testing_support::SimPc pc;
    host::HeadlessFrontEnd front_end{host::KeySupply(std::vector<host::ScriptKey>{})};
    pc.m.set_front_end(&front_end);
    const Run run = progress_loop(pc.m);
    pc.m.set_front_end(nullptr);
    return run;
}

Run terminal_run(const PseudoTerminal& terminal, bool paced) {
    testing_support::SimPc pc;
    host::TerminalFrontEnd front_end(pc.m, {terminal.slave(), terminal.slave(), "xterm-256color", paced});
    pc.m.set_front_end(&front_end);
    const Run run = progress_loop(pc.m);
    pc.m.set_front_end(nullptr);
    return run;
}

// Unpaced: what the front end's hook and its coalesced frames add to the loop.
void BM_ProgressLineTerminalOverHeadless(benchmark::State& state) {
    PseudoTerminal terminal;
    double headless = 0, through_terminal = 0;
    for (auto _ : state) {
        headless += headless_run().wall_s;
        through_terminal += terminal_run(terminal, false).wall_s;
    }
    state.counters["terminal_over_headless"] = through_terminal / headless;
}
BENCHMARK(BM_ProgressLineTerminalOverHeadless)->Unit(benchmark::kMillisecond);

// Paced, as a person sees it: the loop lasts its virtual time, and the processor time it
// takes, frames included, against the headless run's.
void BM_ProgressLinePacedTerminal(benchmark::State& state) {
    PseudoTerminal terminal;
    double headless_cpu = 0, terminal_cpu = 0, wall = 0, virtual_time = 0;
    for (auto _ : state) {
        headless_cpu += headless_run().cpu_s;
        const Run paced = terminal_run(terminal, true);
        terminal_cpu += paced.cpu_s;
        wall += paced.wall_s;
        virtual_time += paced.virtual_s;
    }
    state.counters["cpu_over_headless"] = terminal_cpu / headless_cpu;
    state.counters["wall_over_virtual"] = wall / virtual_time;
}
BENCHMARK(BM_ProgressLinePacedTerminal)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
