// Speaker tones through timer channel 2, and the alert tune of the library's alert boxes.
#pragma once

#include <stdint.h>

constexpr int TUNE_NOTE_COUNT = 7;
extern const uint16_t tune_notes[TUNE_NOTE_COUNT];

// Sounds `frequency` Hz for `seconds`. A frequency whose divisor does not fit the 16-bit
// counter (below 19 Hz, or 0) is a rest of the same length.
void speaker_tone(uint16_t frequency, double seconds);
void alert_tune();
