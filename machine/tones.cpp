// Speaker tones, the alert tune and the run's signals.
#include "machine/tones.h"

#include "machine/clock.h"
#include "machine/hardware.h"

const uint16_t tune_notes[TUNE_NOTE_COUNT] = {523, 587, 659, 698, 785, 785, 785};

namespace {
constexpr uint8_t TIMER2_SQUARE_WAVE = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint8_t SPEAKER_GATE_AND_DATA = 0x03;  // bit 0 opens channel 2's gate, bit 1 the speaker
constexpr uint16_t TUNE_OFFSET_HZ = 350;
constexpr double TUNE_NOTE_SECONDS = 0.1;

struct Note {
    uint16_t frequency;  // Hz
    double seconds;
};

// The signals' patterns, all of them here. One short high beep; two tones a fifth apart,
// rising; the alert tune three times, low and long, which no one takes for the others.
const Note CHIP_FOUND_NOTES[] = {{1000, 0.15}};
const Note DONE_NOTES[] = {{660, 0.25}, {990, 0.4}};
constexpr uint16_t FAILED_ALERT_TUNES = 3;

struct SignalPattern {
    const Note* notes;
    uint16_t note_count;
    uint16_t alert_tunes;  // played after the notes
};
// In the order of RunSignal.
const SignalPattern SIGNAL_PATTERNS[] = {
    {CHIP_FOUND_NOTES, sizeof CHIP_FOUND_NOTES / sizeof CHIP_FOUND_NOTES[0], 0},
    {DONE_NOTES, sizeof DONE_NOTES / sizeof DONE_NOTES[0], 0},
    {nullptr, 0, FAILED_ALERT_TUNES},
};
}  // namespace

void speaker_tone(uint16_t frequency, double seconds) {
    const uint32_t divisor = frequency == 0 ? 0x10000 : TIMER_INPUT_HZ / frequency;
    if (divisor > 0xFFFF) {
        delay(seconds);
        return;
    }
    port_write(TIMER_CONTROL, TIMER2_SQUARE_WAVE);
    port_write(TIMER_COUNTER2, uint8_t(divisor));
    port_write(TIMER_COUNTER2, uint8_t(divisor >> 8));
    const uint8_t saved = port_read(SPEAKER_CONTROL);
    port_write(SPEAKER_CONTROL, uint8_t(saved | SPEAKER_GATE_AND_DATA));
    delay(seconds);
    port_write(SPEAKER_CONTROL, saved);
}

void alert_tune() {
    for (int i = 0; i < TUNE_NOTE_COUNT; ++i) speaker_tone(uint16_t(tune_notes[i] - TUNE_OFFSET_HZ), TUNE_NOTE_SECONDS);
}

void sound_signal(RunSignal signal) {
    const SignalPattern& pattern = SIGNAL_PATTERNS[uint8_t(signal)];
    for (uint16_t i = 0; i < pattern.note_count; ++i) speaker_tone(pattern.notes[i].frequency, pattern.notes[i].seconds);
    for (uint16_t i = 0; i < pattern.alert_tunes; ++i) alert_tune();
}
