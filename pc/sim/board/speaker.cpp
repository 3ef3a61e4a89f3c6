// The speaker behind port 61h: gated and fed by PIT channel 2, its tones recorded.
#include "pc/sim/board/machine.h"
#include "pc/sim/host/trace.h"

namespace sim {

namespace {

constexpr uint8_t SPEAKER_GATE2 = 0x01;
constexpr uint8_t SPEAKER_DATA = 0x02;
constexpr uint8_t PORT61_REFRESH_TOGGLE = 0x10;
constexpr uint8_t PORT61_OUT2 = 0x20;

}  // namespace

uint8_t Machine::speaker_port_in(uint64_t clock) const {
    // Only the low four bits come from the last write; bits 4 and 5 are worked out from the timer
    // at this clock.
    uint8_t value = uint8_t(port61_ & 0x0F);
    if (pit_.output(1, clock)) value |= PORT61_REFRESH_TOGGLE;
    if (pit_.output(2, clock)) value |= PORT61_OUT2;
    return value;
}

void Machine::speaker_port_out(uint8_t value, uint64_t clock) {
    port61_ = uint8_t(value & 0x0F);  // bits 4-7 read back status; writes leave them
    pit_.set_gate(2, (value & SPEAKER_GATE2) != 0, clock);
    // Must come last: it reads both port61_ and the channel 2 state that set_gate may change.
    speaker_update();
}

void Machine::speaker_update() {
    const Pit8254::ChannelView ch2 = pit_.view(2);
    const bool sounding = (port61_ & (SPEAKER_GATE2 | SPEAKER_DATA)) == (SPEAKER_GATE2 | SPEAKER_DATA) &&
                          ch2.state == PitCounterState::Counting && ch2.mode == PitMode::SquareWave;
    // A tone enters tones_ only when it ends. Going from divisor 1193 to 2386 closes the 1000.2 Hz
    // tone here, and the cleared flag lets the block below open one at 500.1 Hz at the same time.
    if (speaker_sounding_ && (!sounding || ch2.reload != current_tone_.divisor)) {
        current_tone_.duration_ns = now_ns_ - current_tone_.start_ns;
        tones_.push_back(current_tone_);
        trace_.event(now_ns_, "tone %.1f Hz (divisor %u) for %.6f s", current_tone_.frequency_hz,
                     current_tone_.divisor, double(current_tone_.duration_ns) / NS_PER_SECOND);
        speaker_sounding_ = false;
    }
    if (sounding && !speaker_sounding_) {
        // reload is at least 1, so the division is defined; the duration stays 0 until the tone
        // closes.
        current_tone_ = Tone{ch2.reload, PIT_INPUT_HZ / ch2.reload, now_ns_, 0};
        speaker_sounding_ = true;
    }
}

}  // namespace sim
