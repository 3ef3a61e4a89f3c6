// Saving the video BIOS now in the ROM window into a file, and the one-key yes/no answer.
#pragma once

#include <stdint.h>

constexpr uint16_t SAVE_WRITTEN = 0;
constexpr uint16_t SAVE_KEPT = 1;    // the file existed and the user declined to overwrite it
constexpr uint16_t SAVE_FAILED = 2;  // it could not be written; what was under its name is as it was

uint16_t save_rom_image(const char* file_name);
// Whether the name has a directory entry, whatever the program may do with it: a file it
// cannot read is still there to be overwritten.
bool file_exists(const char* name);
constexpr int16_t ANSWER_YES = 0;
constexpr int16_t ANSWER_NO = 1;
// 0 for y or Y, 1 for n or N, echoed as typed; every other key is ignored. With option Y
// no key is read: `unattended` is the answer, echoed as if typed.
int16_t ask_yes_no(int16_t unattended);
