// The program-wide settings that start-up reads from the command line.
#pragma once

#include <stdint.h>

using Action = uint16_t;  // holds a character code
constexpr Action ACTION_NONE = ' ';
constexpr Action ACTION_SAVE = 'S';
constexpr Action ACTION_WRITE = 'W';

// Room for a real path: DOS allows 64 characters of path plus an 8.3 name and a drive;
// Linux paths are longer, so the buffer holds a Linux path's 4,095 characters.
constexpr uint16_t IMAGE_NAME_SIZE = 4096;

extern Action action;
extern uint16_t verify_after_write;
// Option Y: every question is answered as a batch file needs it, without a key, and the
// run waits for none.
extern uint16_t answer_yes;
extern char image_name[IMAGE_NAME_SIZE];
