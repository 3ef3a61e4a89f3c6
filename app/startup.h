// Start-up: the real-mode test, the command line and the usage text.
#pragma once

#include <stdint.h>

enum class CommandLine : uint8_t {
    Usable,
    Unusable,     // no file name, or an option letter other than S, V and Y
    NameTooLong,  // the first file name does not fit image_name
};

// Reads the arguments (argv[0] is not looked at) into action, verify_after_write,
// answer_yes and image_name.
CommandLine read_command_line(int argc, const char* const* argv);
void print_usage();
// The whole program: what main returns is the exit code.
int16_t program_main(int argc, const char* const* argv);
