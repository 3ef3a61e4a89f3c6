// The result codes of the update run, which are the program's exit codes, and the one exit
// code that ends the program from inside.
#pragma once

#include <stdint.h>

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
