// The end of a run that the simulator calls, whatever ends it: a setting it cannot use, the
// keys used up, a hung or broken video BIOS, a power cut, a file of its own that fails.
// Devices only call the stop; the host entry registers what ending a run flushes (the last
// screen, the card settled), and that runs once, however the run ends.
#pragma once

#include <string>

namespace sim {

// What ending a run does before the process goes: run once, the last registered first,
// when the run ends through end_run or by the program's own exit.
using RunEndHook = void (*)();
void at_run_end(RunEndHook hook);

// True once the run is ending: nothing of the program's is checked again, and a stop called
// now ends the process at once, without running the hooks a second time.
bool run_ending();

// Ends the run with exit code `code`: "tarnwick-sim: MESSAGE (exit CODE)AFTER_CODE" on the
// host's standard error, then the hooks, then the process.
[[noreturn]] void end_run(int code, const std::string& message, const std::string& after_code = std::string());
// The same for the endings whose text does not give the code: "tarnwick-sim: MESSAGE".
[[noreturn]] void end_run_unnumbered(int code, const std::string& message);

}  // namespace sim
