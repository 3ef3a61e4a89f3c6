// The 8254 counters in closed form: every count and OUT level is computed from the clock at
// which the current segment began, so a query a million clocks later costs the same as one
// a clock later. All six modes and BCD counting are modelled.
//
// Where the datasheet leaves a value undefined, this model chooses:
// - a counter element holds the value it had when its control word came until a count is
//   loaded (0 after power-on), and OUT is low before the first control word;
// - data written to a counter that has had no control word is ignored;
// - in modes 2 and 3 the first count loads on the clock after it is written even with the
//   gate low (it then waits there for the gate);
// - BCD digits above 9 are taken at their binary weight;
// - counts the datasheet forbids (1 in modes 2 and 3) give OUT low (mode 2) or high (mode 3)
//   for good.
#include "pc/sim/board/pit.h"

#include <algorithm>
#include <cassert>

namespace sim {

namespace {

constexpr uint32_t PIT_BINARY_MODULUS = 65536;
constexpr uint32_t PIT_BCD_MODULUS = 10000;
constexpr uint64_t PIT_NEVER = UINT64_MAX;

bool is_periodic(PitMode mode) {
    return mode == PitMode::RateGenerator || mode == PitMode::SquareWave;
}

bool is_gate_triggered(PitMode mode) {
    return mode == PitMode::HardwareOneShot || mode == PitMode::HardwareStrobe;
}

// OUT between the control word and the first count (datasheet, per mode).
bool initial_output(PitMode mode) { return mode != PitMode::InterruptOnTerminalCount; }

uint32_t decode_bcd(uint16_t raw) {
    return (raw >> 12 & 0xF) * 1000 + (raw >> 8 & 0xF) * 100 + (raw >> 4 & 0xF) * 10 + (raw & 0xF);
}

uint16_t encode_bcd(uint32_t value) {
    return uint16_t(value / 1000 % 10 << 12 | value / 100 % 10 << 8 | value / 10 % 10 << 4 |
                    value % 10);
}

}  // namespace

uint32_t Pit8254::modulus(const Channel& ch) {
    return ch.bcd ? PIT_BCD_MODULUS : PIT_BINARY_MODULUS;
}

const Pit8254::Segment& Pit8254::segment_at(const Channel& ch, uint64_t clock) {
    return ch.has_next && clock >= ch.next.start_clock ? ch.next : ch.segment;
}

// The counter element at `clock` (>= seg.start_clock), 0..modulus.
uint32_t Pit8254::segment_count(const Channel& ch, const Segment& seg, uint64_t clock) {
    if (!seg.running) return seg.count;
    const uint64_t elapsed = clock - seg.start_clock;
    const uint32_t n = seg.count;
    switch (ch.mode) {
    case PitMode::RateGenerator:
        return n - uint32_t(elapsed % n);
    case PitMode::SquareWave: {
        // Both halves count (N rounded down to even) down by two; an odd N's high half is
        // one clock longer and ends on 0 (datasheet, mode 3 "odd counts").
        const uint32_t first_half = seg.high_half_first ? (n + 1) / 2 : n / 2;
        const uint32_t phase = uint32_t(elapsed % n);
        const uint32_t step = phase < first_half ? phase : phase - first_half;
        return (n & ~1u) - 2 * step;
    }
    default:
        if (elapsed <= n) return n - uint32_t(elapsed);
        const uint32_t past_zero = uint32_t((elapsed - n) % modulus(ch));
        return past_zero == 0 ? 0 : modulus(ch) - past_zero;
    }
}

bool Pit8254::segment_output(const Channel& ch, const Segment& seg, uint64_t clock) {
    const bool ends_low = ch.mode == PitMode::InterruptOnTerminalCount ||
                          ch.mode == PitMode::HardwareOneShot;
    if (!seg.running) return ends_low ? !seg.terminal_ahead : true;
    const uint64_t elapsed = clock - seg.start_clock;
    const uint32_t n = seg.count;
    switch (ch.mode) {
    case PitMode::RateGenerator:
        return elapsed % n != n - 1;
    case PitMode::SquareWave: {
        const uint64_t phase = elapsed % n;
        return seg.high_half_first ? phase < (n + 1) / 2 : phase >= n / 2;
    }
    case PitMode::SoftwareStrobe:
    case PitMode::HardwareStrobe:
        return !seg.terminal_ahead || elapsed != n;
    default:
        return !seg.terminal_ahead || elapsed >= n;
    }
}

// First clock after `after` (>= seg.start_clock) at which OUT rises within the segment.
uint64_t Pit8254::segment_rising_edge(const Channel& ch, const Segment& seg, uint64_t after) {
    if (!seg.running) return PIT_NEVER;
    const uint64_t elapsed = after - seg.start_clock;
    const uint32_t n = seg.count;
    uint64_t edge;
    switch (ch.mode) {
    case PitMode::RateGenerator:
        if (n == 1) return PIT_NEVER;
        return seg.start_clock + (elapsed / n + 1) * n;
    case PitMode::SquareWave: {
        if (n / 2 == 0) return PIT_NEVER;
        const uint64_t offset = seg.high_half_first ? n : n / 2;
        if (elapsed < offset) return seg.start_clock + offset;
        return seg.start_clock + offset + ((elapsed - offset) / n + 1) * n;
    }
    case PitMode::SoftwareStrobe:
    case PitMode::HardwareStrobe:
        edge = seg.start_clock + n + 1;  // the clock after the one-clock strobe
        break;
    default:
        edge = seg.start_clock + n;
        break;
    }
    return seg.terminal_ahead && edge > after ? edge : PIT_NEVER;
}

uint32_t Pit8254::count_at(const Channel& ch, uint64_t clock) {
    const Segment& seg = segment_at(ch, clock);
    return clock < seg.start_clock ? ch.held_count : segment_count(ch, seg, clock);
}

bool Pit8254::output_at(const Channel& ch, uint64_t clock) {
    if (ch.state == PitCounterState::Unprogrammed) return false;
    if (ch.state == PitCounterState::WaitingCount) return initial_output(ch.mode);
    const Segment& seg = segment_at(ch, clock);
    return clock < seg.start_clock ? ch.held_out : segment_output(ch, seg, clock);
}

// The count as a read shows it: 16 bits binary, or four BCD digits.
uint16_t Pit8254::encoded_count(const Channel& ch, uint64_t clock) {
    const uint32_t value = count_at(ch, clock) % modulus(ch);
    return ch.bcd ? encode_bcd(value) : uint16_t(value);
}

// Makes a rewritten count's segment current once its clock has come.
void Pit8254::settle(Channel& ch, uint64_t clock) {
    if (ch.has_next && clock >= ch.next.start_clock) {
        ch.segment = ch.next;
        ch.has_next = false;
    }
}

void Pit8254::load_count(Channel& ch, uint32_t count, uint64_t clock) {
    const bool first_count = ch.state == PitCounterState::WaitingCount;
    const uint32_t count_before = count_at(ch, clock);
    const bool output_before = output_at(ch, clock);
    ch.count_register = count;
    ch.state = PitCounterState::Counting;

    if (is_gate_triggered(ch.mode)) {
        // The count waits in the count register for the next trigger (unless one came on
        // this clock); a one-shot already under way finishes with its old count.
        if (first_count || clock >= ch.segment.start_clock) {
            ch.null_count_until = PIT_NEVER;
        } else {
            ch.segment.count = count;
            ch.null_count_until = ch.segment.start_clock;
        }
        return;
    }
    if (is_periodic(ch.mode) && !first_count && clock >= ch.segment.start_clock) {
        if (!ch.segment.running) {
            ch.null_count_until = PIT_NEVER;  // the gate's rise will load it
            return;
        }
        const Segment& seg = ch.segment;
        const uint32_t n = seg.count;
        const uint64_t phase = (clock - seg.start_clock) % n;
        const uint64_t period_start = clock - phase;
        Segment next{period_start + n, count, true, false, true};
        if (ch.mode == PitMode::SquareWave) {
            const uint64_t first_half = seg.high_half_first ? (n + 1) / 2 : n / 2;
            if (phase < first_half) {
                next.start_clock = period_start + first_half;
                next.high_half_first = !seg.high_half_first;
            } else {
                next.high_half_first = seg.high_half_first;
            }
        }
        ch.next = next;
        ch.has_next = true;
        ch.null_count_until = next.start_clock;
        return;
    }
    // The count register reaches the counter element on the next clock, which does not count.
    ch.held_count = count_before;
    ch.held_out = ch.mode == PitMode::InterruptOnTerminalCount ? false : output_before;
    ch.segment = Segment{clock + 1, count, true, true, true};
    ch.has_next = false;
    ch.null_count_until = clock + 1;
    if (!ch.gate) stop_counting(ch, clock);
}

// Gate low in modes 0, 2, 3, 4: counting stops after this clock.
void Pit8254::stop_counting(Channel& ch, uint64_t clock) {
    Segment& seg = ch.segment;
    if (!seg.running) return;
    if (is_periodic(ch.mode)) {
        // OUT goes high at once; a count rewritten in this period waits for the gate's rise.
        const uint64_t from = std::max(clock, seg.start_clock);
        const uint32_t held = segment_count(ch, seg, from);
        if (ch.has_next) {
            ch.has_next = false;
            ch.null_count_until = PIT_NEVER;
        }
        seg = Segment{from, held, false, false, true};
        return;
    }
    ch.paused = seg;
    if (clock < seg.start_clock) {  // the count still loads, then waits
        seg.running = false;
        return;
    }
    const uint32_t held = segment_count(ch, seg, clock);
    const bool terminal_ahead = seg.terminal_ahead && clock - seg.start_clock < seg.count;
    ch.held_count = held;
    ch.held_out = segment_output(ch, seg, clock);
    seg = Segment{clock + 1, held, false, terminal_ahead, true};
}

// Gate high in modes 0, 2, 3, 4.
void Pit8254::restart_counting(Channel& ch, uint64_t clock) {
    Segment& seg = ch.segment;
    if (seg.running) return;
    if (is_periodic(ch.mode)) {
        // The rising gate reloads the count register on the next clock, OUT high.
        ch.held_count = count_at(ch, clock);
        ch.held_out = true;
        seg = Segment{clock + 1, ch.count_register, true, false, true};
        ch.null_count_until = std::min(ch.null_count_until, clock + 1);
        return;
    }
    // Mode 0 keeps counting disabled between the two bytes of a count.
    if (ch.mode == PitMode::InterruptOnTerminalCount && ch.write_high_next) return;
    if (clock < seg.start_clock) {
        seg = ch.paused;
        return;
    }
    seg = Segment{clock, seg.count, true, seg.terminal_ahead, true};
}

void Pit8254::latch_count(Channel& ch, uint64_t clock) {
    if (ch.latched) return;  // a second latch before the first is read is ignored
    ch.latched = true;
    ch.latch_value = encoded_count(ch, clock);
    ch.latch_high_next = false;
}

void Pit8254::latch_status(Channel& ch, uint64_t clock) {
    if (ch.status_latched) return;
    ch.status_latched = true;
    ch.status_value = uint8_t((output_at(ch, clock) ? 0x80 : 0) |
                              (clock < ch.null_count_until ? 0x40 : 0) | ch.control_bits);
}

int Pit8254::write_control(uint8_t value, uint64_t clock) {
    const int select = value >> 6;
    if (select == 3) {
        // Read-back: bit 5 clear latches the counts, bit 4 clear the status, bits 3-1 pick
        // counters 2-0.
        for (int channel = 0; channel < CHANNELS; ++channel) {
            if (!(value & (2 << channel))) continue;
            Channel& ch = channels_[channel];
            settle(ch, clock);
            if (!(value & 0x20)) latch_count(ch, clock);
            if (!(value & 0x10)) latch_status(ch, clock);
        }
        return PIT_NO_CHANNEL;
    }
    Channel& ch = channels_[select];
    settle(ch, clock);
    const auto access = PitAccess((value >> 4) & 3);
    if (access == PitAccess::Latch) {
        latch_count(ch, clock);
        return PIT_NO_CHANNEL;
    }
    const int mode = (value >> 1) & 7;
    const uint32_t held = count_at(ch, clock);
    ch.state = PitCounterState::WaitingCount;
    ch.mode = PitMode(mode >= 6 ? mode - 4 : mode);
    ch.access = access;
    ch.bcd = value & 1;
    ch.control_bits = value & 0x3F;
    ch.write_high_next = false;
    ch.read_high_next = false;
    ch.latched = false;
    ch.latch_high_next = false;
    ch.status_latched = false;
    ch.null_count_until = PIT_NEVER;
    ch.segment = Segment{clock, held, false, false, true};
    ch.has_next = false;
    return select;
}

void Pit8254::write_counter(int channel, uint8_t value, uint64_t clock) {
    assert(channel >= 0 && channel < CHANNELS);
    Channel& ch = channels_[channel];
    if (ch.state == PitCounterState::Unprogrammed) return;
    settle(ch, clock);
    uint16_t raw;
    switch (ch.access) {
    case PitAccess::LowByte:
        raw = value;
        break;
    case PitAccess::HighByte:
        raw = uint16_t(value << 8);
        break;
    default:
        if (!ch.write_high_next) {
            ch.write_low = value;
            ch.write_high_next = true;
            // Mode 0: the first byte stops counting and sets OUT low at once (a count
            // completed on this same clock still loads, then waits).
            if (ch.mode == PitMode::InterruptOnTerminalCount &&
                ch.state == PitCounterState::Counting) {
                if (clock < ch.segment.start_clock) {
                    ch.segment.running = false;
                    ch.segment.terminal_ahead = true;
                    ch.held_out = false;
                } else {
                    ch.segment = Segment{clock, count_at(ch, clock), false, true, true};
                }
            }
            return;
        }
        ch.write_high_next = false;
        raw = uint16_t(value << 8 | ch.write_low);
        break;
    }
    const uint32_t count = ch.bcd ? decode_bcd(raw) : raw;
    load_count(ch, count == 0 ? modulus(ch) : count, clock);
}

uint8_t Pit8254::read_counter(int channel, uint64_t clock) {
    assert(channel >= 0 && channel < CHANNELS);
    Channel& ch = channels_[channel];
    settle(ch, clock);
    if (ch.status_latched) {
        ch.status_latched = false;
        return ch.status_value;
    }
    bool high;
    uint16_t word;
    if (ch.latched) {
        word = ch.latch_value;
        high = ch.access == PitAccess::HighByte ||
               (ch.access == PitAccess::LowThenHigh && ch.latch_high_next);
        ch.latch_high_next = !high && ch.access == PitAccess::LowThenHigh;
        ch.latched = ch.latch_high_next;
    } else {
        word = encoded_count(ch, clock);
        high = ch.access == PitAccess::HighByte ||
               (ch.access == PitAccess::LowThenHigh && ch.read_high_next);
        if (ch.access == PitAccess::LowThenHigh) ch.read_high_next = !ch.read_high_next;
    }
    return uint8_t(high ? word >> 8 : word);
}

void Pit8254::set_gate(int channel, bool high, uint64_t clock) {
    assert(channel >= 0 && channel < CHANNELS);
    Channel& ch = channels_[channel];
    if (ch.gate == high) return;
    settle(ch, clock);
    ch.gate = high;
    if (ch.state != PitCounterState::Counting) return;
    if (is_gate_triggered(ch.mode)) {
        if (!high) return;
        // A trigger loads the count register on the next clock (and restarts a one-shot).
        ch.held_count = count_at(ch, clock);
        ch.held_out = output_at(ch, clock);
        ch.segment = Segment{clock + 1, ch.count_register, true, true, true};
        ch.null_count_until = std::min(ch.null_count_until, clock + 1);
        return;
    }
    if (high) {
        restart_counting(ch, clock);
    } else {
        stop_counting(ch, clock);
    }
}

bool Pit8254::gate(int channel) const {
    assert(channel >= 0 && channel < CHANNELS);
    return channels_[channel].gate;
}

bool Pit8254::output(int channel, uint64_t clock) const {
    assert(channel >= 0 && channel < CHANNELS);
    return output_at(channels_[channel], clock);
}

uint64_t Pit8254::next_rising_edge(int channel, uint64_t clock) const {
    assert(channel >= 0 && channel < CHANNELS);
    const Channel& ch = channels_[channel];
    if (ch.state != PitCounterState::Counting) return PIT_NEVER;
    const Segment& seg = segment_at(ch, clock);
    if (clock < seg.start_clock && !ch.held_out && segment_output(ch, seg, seg.start_clock))
        return seg.start_clock;
    const uint64_t edge = segment_rising_edge(ch, seg, std::max(clock, seg.start_clock));
    if (!ch.has_next || &seg == &ch.next) return edge;
    // A rewritten count is due: edges of the current segment count only before it starts.
    const Segment& next = ch.next;
    if (edge < next.start_clock) return edge;
    if (!segment_output(ch, seg, next.start_clock - 1) &&
        segment_output(ch, next, next.start_clock))
        return next.start_clock;
    return segment_rising_edge(ch, next, std::max(clock, next.start_clock));
}

Pit8254::ChannelView Pit8254::view(int channel) const {
    assert(channel >= 0 && channel < CHANNELS);
    const Channel& ch = channels_[channel];
    return ChannelView{ch.state, ch.mode, ch.access, ch.count_register, ch.bcd};
}

}  // namespace sim
