// The argument vector from the command tail of the program segment prefix: words split at
// blanks and tabs, as COMMAND.COM leaves the tail (it has no quoting). Pure; the host tests it.
#pragma once

namespace dosrt {

constexpr int COMMAND_TAIL_BYTES = 127;  // at PSP:0081h, ended by a carriage return
constexpr int ARGUMENTS_MAX = COMMAND_TAIL_BYTES / 2 + 1;

// Splits `tail` in place (each word ended by a zero) and stores the words from argv[0] on;
// returns their number, at most ARGUMENTS_MAX. The tail ends at a zero or a carriage return.
int split_command_tail(char* tail, char** argv);

}  // namespace dosrt
