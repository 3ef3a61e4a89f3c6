// Giving the terminal back however the process ends: the shell's terminal modes and the
// sequences that undo a take-over, written by a signal handler when SIGTERM, SIGHUP, SIGINT,
// SIGQUIT or SIGABRT ends the process; and standard output and error, where they lead to
// the terminal, held while it is taken over and written out once it is given back.
#pragma once

namespace host {

// In the order of a take-over. First, before curses changes the terminal's modes: a fresh
// give-back that will put back the modes of `input_fd` as they are now.
void give_back_keep_shell_modes(int input_fd);
// The terminal's own descriptors, which stay with it while standard output is held.
void give_back_set_terminal(int input_fd, int output_fd);
// Appends a sequence that undoes part of the take-over (null: the terminal has none).
void give_back_add_reset(const char* sequence);
// Holds standard output and error where they lead to the terminal.
void give_back_hold_output();
// From now on one of the signals gives the terminal back, then ends the process as it
// would have.
void give_back_arm_signals();

// Giving it back without a signal: first the signals' own actions put back, then, once
// the terminal is as it was, the held output written out.
void give_back_disarm_signals();
void give_back_release_output();

}  // namespace host
