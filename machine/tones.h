// Speaker tones through timer channel 2, the alert tune of the library's alert boxes, and
// the signals of a run that nobody watches.
#pragma once

#include <stdint.h>

constexpr int TUNE_NOTE_COUNT = 7;
extern const uint16_t tune_notes[TUNE_NOTE_COUNT];

// Sounds `frequency` Hz for `seconds`. A frequency whose divisor does not fit the 16-bit
// counter (below 19 Hz, or 0) is a rest of the same length.
void speaker_tone(uint16_t frequency, double seconds);
void alert_tune();

// What an unattended run tells by ear, each unlike the others: the chip was found; the run
// ended well; it failed (or found no chip).
enum class RunSignal : uint8_t { ChipFound, Done, Failed };
void sound_signal(RunSignal signal);
