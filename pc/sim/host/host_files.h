// Host files as the simulated PC lets them be reached: what the simulated DOS opens for the
// program (regular files only, never the card), the simulator's own files (the card, its
// state, the trace, the screens, the printer); one of those that fails ends the run
// (run_end.h, SIM_EXIT_FILE_FAILED).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace sim {

// A file the simulated PC is built from (the card file, its state file): the simulated DOS
// refuses to open, create or rename onto it, as it would a drive's hardware.
void claim_as_hardware(const std::string& path);
void release_hardware_claims();

// The simulated DOS's open: `flags` and `mode` as for open(2). A name that is a directory
// fails with EACCES; one that is neither a directory nor a regular file (a FIFO, a device, a
// socket) fails with ENOENT without being opened, as DOS fails a missing file; the card
// fails with EACCES. Never blocks, and O_TRUNC empties a file only once it has passed.
// The descriptor, or -1 with errno.
int open_as_dos(const std::string& path, int flags, mode_t mode);

// The simulator's own files. An input must be a regular file; an output may also be a
// device or a FIFO with a reader (never a FIFO without one: that would block), never the
// card. Null with a complete message ("cannot open WHAT PATH: reason").
std::FILE* open_sim_input(const std::string& what, const std::string& path, std::string& error);
std::FILE* open_sim_output(const std::string& path, bool append, std::string& error);

// A write past a file size limit (ulimit -f) fails with EFBIG, as one to a full disk fails,
// instead of killing the process with SIGXFSZ half way through a file: every host
// executable calls this first, so its own paths for a failed write run (the old file kept,
// the temporary removed, the message and the exit code).
void ignore_file_size_signal();

}  // namespace sim
