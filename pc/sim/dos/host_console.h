// The host's standard output and error, and the program's use of them: the simulator's
// messages and the front ends write to the host's own streams, while the program's stdout
// and stderr are its DOS console (handles 1 and 2 on CON), whose every write runs the video
// card's BIOS (card_bios.h) before it reaches the host.
#pragma once

#include <cstdio>

namespace sim {

// The host's streams as the process started with them; stdout and stderr themselves until
// the program's console is routed.
std::FILE* host_stdout();
std::FILE* host_stderr();

// From now on the program's stdout and stderr are streams of their own: each write is
// first a DOS console write on the installed machine (INT 21h 40h to handle 1 or 2), then
// goes, unbuffered, to the host's stream, which keeps its own buffering. Once only.
void route_program_console();

}  // namespace sim
