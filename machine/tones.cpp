// Speaker tones and the alert tune.
#include "machine/tones.h"

#include "machine/clock.h"
#include "machine/hardware.h"

const uint16_t tune_notes[TUNE_NOTE_COUNT] = {523, 587, 659, 698, 785, 785, 785};

namespace {
constexpr uint8_t TIMER2_SQUARE_WAVE = 0xB6;  // channel 2, low then high byte, mode 3, binary
constexpr uint8_t SPEAKER_GATE_AND_DATA = 0x03;  // bit 0 opens channel 2's gate, bit 1 the speaker
constexpr uint16_t TUNE_OFFSET_HZ = 350;
constexpr double TUNE_NOTE_SECONDS = 0.1;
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
