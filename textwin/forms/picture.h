// Edit pictures: one picture character per place of an edit buffer says which characters
// may be typed there; the last one applies to every later place.
#pragma once

#include <stdint.h>

// 1 when buffer[index] fits the picture character for `index`, else 0. A null or empty
// picture accepts everything. Bytes 0x80-0xFF are neither digits nor letters.
int16_t picture_accepts(const char* buffer, const char* picture, int16_t index);
