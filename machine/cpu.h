// Processor-level routines: restarting the video BIOS in place, and the real-mode test.
#pragma once

#include <stdint.h>

#include "optionrom/header.h"

constexpr uint16_t VIDEO_BIOS_SEGMENT = 0xC000;
constexpr uint16_t VIDEO_BIOS_INIT_OFFSET = ROM_INIT_OFFSET;

// Far call to C000:0003 with DS = C000; the caller's registers come back intact and the
// direction flag clear.
void video_bios_restart();
// 1 in real mode, 0 in protected or virtual-8086 mode.
int16_t is_real_mode();
