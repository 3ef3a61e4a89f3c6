// The standard printer stream: DOS's handle 4 (stdprn), which every program inherits open
// on the PRN device. DOS's printer driver sends each byte on through INT 17h to LPT1, so
// the same writes reach the printer on a PC and on the simulated one.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint16_t PRINTER_STREAM_HANDLE = 4;

// 0 when every byte reached the printer; EOF when DOS refused one (paper out, off line,
// time-out), wrote short, or no far memory could carry the bytes to it.
int16_t printer_stream_write(const char* text, size_t length);
