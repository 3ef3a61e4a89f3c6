// The program-wide settings that start-up reads from the command line, the build-time
// texts, and the result codes of the run, which are the program's exit codes.
#pragma once

#include <stdint.h>

using Action = uint16_t;  // holds a character code
constexpr Action ACTION_NONE = ' ';
constexpr Action ACTION_SAVE = 'S';
constexpr Action ACTION_WRITE = 'W';

using Result = int16_t;
constexpr Result RESULT_PENDING = -1;  // inside the update run only
constexpr Result RESULT_OK = 0;
constexpr Result RESULT_NOT_FOUND = 2;
constexpr Result RESULT_SIZE_ERROR = 3;
constexpr Result RESULT_NOT_BIOS = 4;
constexpr Result RESULT_VERIFY_ERROR = 5;
constexpr Result RESULT_NO_MEMORY = 6;
constexpr Result RESULT_NO_FLASH = 7;    // no chip answered with known codes
constexpr Result RESULT_SAVE_ERROR = 8;  // the save action could not write its file
constexpr Result RESULT_WRITE_TIME_OUT = 9;  // a page write never ended
constexpr Result RESULT_CHECK_DECLINED = 10;  // the image failed a check and the write was declined

// The exit code that ends the program from inside, without returning to main.
constexpr int EXIT_NO_SCREEN_MEMORY = 1;

// Room for a real path: DOS allows 64 characters of path plus an 8.3 name and a drive;
// Linux paths are longer, so the buffer holds a Linux path's 4,095 characters.
constexpr uint16_t IMAGE_NAME_SIZE = 4096;

extern Action action;
extern uint16_t verify_after_write;
extern char image_name[IMAGE_NAME_SIZE];

extern const char version_text[];
extern const char notice_text[];
