// The one stop of a run.
#include "pc/sim/host/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/sim/dos/host_console.h"

namespace sim {

namespace {

bool ending = false;

// Never destroyed: the exit handler that runs the hooks comes after every static object's
// destructor registered later than it.
std::vector<RunEndHook>& hooks() {
    static std::vector<RunEndHook>* const registered = new std::vector<RunEndHook>;
    return *registered;
}

// The exit handler: from here on the run is ending, and a stop that a hook calls (a file
// that fails as the last screen is written) ends the process there, as exit may not be
// called twice.
void run_hooks() {
    ending = true;
    std::vector<RunEndHook>& list = hooks();
    while (!list.empty()) {
        const RunEndHook hook = list.back();
        list.pop_back();
        hook();
    }
}

[[noreturn]] void stop(int code, const std::string& line) {
    std::fputs(line.c_str(), host_stderr());
    if (ending) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    ending = true;
    std::exit(code);
}

}  // namespace

void at_run_end(RunEndHook hook) {
    static const bool registered = (std::atexit(run_hooks), true);
    (void)registered;
    hooks().push_back(hook);
}

bool run_ending() { return ending; }

void end_run(int code, const std::string& message, const std::string& after_code) {
    stop(code, "tarnwick-sim: " + message + " (exit " + std::to_string(code) + ")" + after_code + "\n");
}

void end_run_unnumbered(int code, const std::string& message) { stop(code, "tarnwick-sim: " + message + "\n"); }

}  // namespace sim
