// Pure core of the Intel 8254 programmable interval timer: three 16-bit down-counters
// clocked by the PIT input clock. No ports, no interrupts, no host time: the mapping glue in
// the machine turns virtual time into input clocks and OUT 0 edges into IRQ 0.
#pragma once

#include <cstdint>

namespace sim {

// The PC's PIT input: the 14.31818 MHz crystal divided by 12 = 105/88 MHz.
constexpr uint64_t PIT_INPUT_HZ_NUMERATOR = 105'000'000;
constexpr uint64_t PIT_INPUT_HZ_DENOMINATOR = 88;
constexpr double PIT_INPUT_HZ = 105e6 / 88.0;  // 1,193,181.8

// Input clocks elapsed at a virtual time, and the earliest virtual time of a clock.
constexpr uint64_t pit_clocks_at_ns(uint64_t ns) { return ns * 105 / 88'000; }
constexpr uint64_t pit_ns_at_clock(uint64_t clock) { return (clock * 88'000 + 104) / 105; }

enum class PitMode : uint8_t {
    InterruptOnTerminalCount = 0,
    HardwareOneShot = 1,
    RateGenerator = 2,  // modes 6 and 7 of the control word are 2 and 3
    SquareWave = 3,
    SoftwareStrobe = 4,
    HardwareStrobe = 5,
};

enum class PitAccess : uint8_t {
    Latch = 0,  // control word with RW = 00: counter latch command
    LowByte = 1,
    HighByte = 2,
    LowThenHigh = 3,
};

enum class PitCounterState : uint8_t {
    Unprogrammed,  // after power-on, before any control word
    WaitingCount,  // control word written, initial count not yet complete
    Counting,
};

constexpr int PIT_NO_CHANNEL = -1;

class Pit8254 {
public:
    static constexpr int CHANNELS = 3;

    // Every call passes the current input-clock count; clocks never go backwards.
    // A control word returns the channel whose mode it set, or PIT_NO_CHANNEL for a latch
    // or read-back command, which changes no channel's counting or OUT.
    int write_control(uint8_t value, uint64_t clock);               // port 0x43
    void write_counter(int channel, uint8_t value, uint64_t clock); // ports 0x40-0x42
    uint8_t read_counter(int channel, uint64_t clock);              // ports 0x40-0x42
    void set_gate(int channel, bool high, uint64_t clock);          // channel 2: port 0x61 bit 0
    bool gate(int channel) const;

    // Level of OUT at a clock.
    bool output(int channel, uint64_t clock) const;
    // The first clock after `clock` at which OUT rises (for channel 0 the IRQ 0 edge), or
    // UINT64_MAX when none will come without another write.
    uint64_t next_rising_edge(int channel, uint64_t clock) const;

    struct ChannelView {
        PitCounterState state;
        PitMode mode;
        PitAccess access;
        uint32_t reload;  // initial count as the counter uses it: 1..65,536 (0 written = 65,536)
        bool bcd;
    };
    ChannelView view(int channel) const;

private:
    // A stretch of a counter's life over which one formula gives its count and OUT. From
    // start_clock the counter element either holds `count`, counts down from it one per
    // clock (modes 0, 1, 4, 5), or runs periods of `count` clocks (modes 2, 3).
    struct Segment {
        uint64_t start_clock = 0;
        uint32_t count = 0;            // 0..modulus; a loaded 0 is the modulus (65,536 or 10,000)
        bool running = false;
        bool terminal_ahead = false;   // one-shot modes: the count has yet to reach 0 (OUT's event)
        bool high_half_first = true;   // mode 3: the segment opens with the high half
    };
    struct Channel {
        PitCounterState state = PitCounterState::Unprogrammed;
        PitMode mode = PitMode::InterruptOnTerminalCount;
        PitAccess access = PitAccess::LowThenHigh;
        bool bcd = false;
        bool gate = true;
        uint8_t control_bits = 0x30;      // bits 5-0 of the control word, for the read-back status
        uint32_t count_register = 65536;  // the last complete count written
        uint8_t write_low = 0;            // low byte of a count half written
        bool write_high_next = false;     // LowThenHigh: next data write is the high byte
        bool read_high_next = false;      // LowThenHigh: next live read is the high byte
        bool latched = false;
        uint16_t latch_value = 0;
        bool latch_high_next = false;
        bool status_latched = false;
        uint8_t status_value = 0;
        // NULL COUNT of the status byte: set from a count write until the count register
        // reaches the counter element.
        uint64_t null_count_until = UINT64_MAX;
        Segment segment;
        // Modes 2 and 3: a count rewritten while counting starts its own segment at the end
        // of the current period (mode 2) or half-cycle (mode 3).
        bool has_next = false;
        Segment next;
        // Modes 0 and 4: the counting segment a falling gate stopped, restored if the gate
        // rises again on the same clock (the gate is only sampled at clock edges).
        Segment paused;
        // The counter element and OUT on the clocks before segment.start_clock (a count
        // loads, or a trigger takes effect, one clock after it is given).
        uint32_t held_count = 0;
        bool held_out = false;
    };

    static uint32_t modulus(const Channel& ch);
    static const Segment& segment_at(const Channel& ch, uint64_t clock);
    static uint32_t segment_count(const Channel& ch, const Segment& seg, uint64_t clock);
    static bool segment_output(const Channel& ch, const Segment& seg, uint64_t clock);
    static uint64_t segment_rising_edge(const Channel& ch, const Segment& seg, uint64_t after);
    static uint32_t count_at(const Channel& ch, uint64_t clock);
    static bool output_at(const Channel& ch, uint64_t clock);
    static uint16_t encoded_count(const Channel& ch, uint64_t clock);
    static void settle(Channel& ch, uint64_t clock);
    static void load_count(Channel& ch, uint32_t count, uint64_t clock);
    static void stop_counting(Channel& ch, uint64_t clock);
    static void restart_counting(Channel& ch, uint64_t clock);
    static void latch_count(Channel& ch, uint64_t clock);
    static void latch_status(Channel& ch, uint64_t clock);

    Channel channels_[CHANNELS];
};

}  // namespace sim
