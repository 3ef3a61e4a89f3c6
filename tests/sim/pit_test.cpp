// The 8254 core against the datasheet's timing, in PIT input clocks: counts read back,
// OUT levels and edges, latches, the read-back command and the gate.
#include "pc/sim/board/pit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/table.h"

namespace sim {
namespace {

constexpr uint64_t NEVER = UINT64_MAX;

constexpr uint8_t control_word(int channel, PitAccess access, int mode, bool bcd = false) {
    return uint8_t(channel << 6 | int(access) << 4 | mode << 1 | (bcd ? 1 : 0));
}

// Control word and a two-byte count, all at `clock` (a count of 0 is 65,536).
void program(Pit8254& pit, int channel, int mode, uint16_t count, uint64_t clock,
             bool bcd = false) {
    pit.write_control(control_word(channel, PitAccess::LowThenHigh, mode, bcd), clock);
    pit.write_counter(channel, uint8_t(count), clock);
    pit.write_counter(channel, uint8_t(count >> 8), clock);
}

// Low then high byte, both at `clock` (live count, or the latch if one is held).
uint16_t read_word(Pit8254& pit, int channel, uint64_t clock) {
    const uint8_t low = pit.read_counter(channel, clock);
    return uint16_t(pit.read_counter(channel, clock) << 8 | low);
}

// OUT over `clocks` clocks from `from`, as 'H' and 'L'.
std::string levels(const Pit8254& pit, int channel, uint64_t from, int clocks) {
    std::string text;
    for (int i = 0; i < clocks; ++i) text += pit.output(channel, from + i) ? 'H' : 'L';
    return text;
}

TEST(PitRateGenerator, CountZeroReadsAfterLoad) {
    // Channel 0 ran with count 1000 from clock 0 (loaded at 1), so at clock 100 its counter
    // element holds 901; it is then reprogrammed for 65,536 at clock 100, loaded at 101.
    constexpr uint64_t WRITTEN = 100;
    struct Case {
        uint64_t clocks_after_write;
        uint16_t count;
        bool out;
    };
    const Case cases[] = {
        {0, 901, true},  // not loaded yet: the element keeps the value it had
        {1, 0x0000, true},
        {2, 0xFFFF, true},
        {65535, 0x0002, true},
        {65536, 0x0001, false},  // OUT low for the clock at which the count is 1
        {65537, 0x0000, true},   // reloaded: the rising edge of IRQ 0
    };
    const auto case_name = [&](const Case& c) { return "clocks after write " + std::to_string(c.clocks_after_write); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 0, 2, 1000, 0);
        program(pit, 0, 2, 0, WRITTEN);
        const uint64_t clock = WRITTEN + c.clocks_after_write;
        EXPECT_EQ(read_word(pit, 0, clock), c.count);
        EXPECT_EQ(pit.output(0, clock), c.out);
    });
}

TEST(PitRateGenerator, RisingEdgesEvery65536ClocksFromLoad) {
    // Mode 2 (what a timer test uses) and mode 3 (what the BIOS sets) with count 0 both give
    // IRQ 0 an edge every 65,536 clocks after the load; virtual time may jump far ahead.
    constexpr uint64_t WRITTEN = 7;
    constexpr uint64_t LOADED = WRITTEN + 1;
    constexpr uint64_t PERIOD = 65536;
    struct Case {
        int mode;
        uint64_t query;
        uint64_t edge;
    };
    const Case cases[] = {
        {2, WRITTEN, LOADED + PERIOD},
        {2, LOADED + PERIOD - 1, LOADED + PERIOD},
        {2, LOADED + PERIOD, LOADED + 2 * PERIOD},
        {2, LOADED + 1000 * PERIOD + 5, LOADED + 1001 * PERIOD},
        {3, WRITTEN, LOADED + PERIOD},
        {3, LOADED + PERIOD / 2, LOADED + PERIOD},
        {3, LOADED + 1000 * PERIOD, LOADED + 1001 * PERIOD},
    };
    const auto case_name = [&](const Case& c) {
        return "mode " + std::to_string(c.mode) + " query " + std::to_string(c.query);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 0, c.mode, 0, WRITTEN);
        const uint64_t edge = pit.next_rising_edge(0, c.query);
        EXPECT_EQ(edge, c.edge);
        EXPECT_FALSE(pit.output(0, edge - 1));
        EXPECT_TRUE(pit.output(0, edge));
    });
}

TEST(PitRateGenerator, RewrittenCountTakesEffectAtReload) {
    Pit8254 pit;
    program(pit, 0, 2, 100, 0);  // loaded at 1: reloads at 101, 201, ...
    pit.write_counter(0, 50, 30);
    pit.write_counter(0, 0, 30);
    EXPECT_EQ(pit.view(0).reload, 50u);

    EXPECT_EQ(read_word(pit, 0, 31), 70);  // the period under way goes on with 100
    EXPECT_EQ(read_word(pit, 0, 100), 1);
    EXPECT_FALSE(pit.output(0, 100));
    EXPECT_EQ(pit.next_rising_edge(0, 30), 101u);
    EXPECT_EQ(read_word(pit, 0, 101), 50);
    EXPECT_TRUE(pit.output(0, 101));
    EXPECT_EQ(read_word(pit, 0, 150), 1);
    EXPECT_EQ(pit.next_rising_edge(0, 101), 151u);
}

TEST(PitSquareWave, LevelsAndCountsOverTwoPeriods) {
    // Odd counts: high (N+1)/2 clocks, low (N-1)/2; the element counts N-1 down by two and
    // the extra high clock reads 0 (datasheet, mode 3).
    constexpr uint64_t LOADED = 11;
    struct Case {
        uint16_t count;
        const char* levels;
        std::vector<uint16_t> counts;
    };
    const Case cases[] = {
        {6, "HHHLLLHHHLLL", {6, 4, 2, 6, 4, 2}},
        {5, "HHHLLHHHLL", {4, 2, 0, 4, 2}},
        {3, "HHLHHL", {2, 0, 2}},
        {2, "HLHL", {2, 2}},
    };
    const auto case_name = [&](const Case& c) { return "count " + std::to_string(c.count); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 2, 3, c.count, LOADED - 1);
        EXPECT_EQ(levels(pit, 2, LOADED, 2 * c.count), c.levels);
        for (size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(read_word(pit, 2, LOADED + i), c.counts[i]) << "clock " << LOADED + i;
    });
}

TEST(PitSquareWave, RewrittenCountTakesEffectAtEndOfHalfCycle) {
    // Count 10 loaded at 1: high 1-5, low 6-10. The new count 4 starts with the half that
    // follows the one under way.
    struct Case {
        uint64_t written;
        const char* levels;  // from the write on
    };
    const Case cases[] = {
        {3, "HHH" "LLHHLLHH"},
        {7, "LLLL" "HHLLHH"},
    };
    const auto case_name = [&](const Case& c) { return "written at " + std::to_string(c.written); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 2, 3, 10, 0);
        pit.write_counter(2, 4, c.written);
        pit.write_counter(2, 0, c.written);
        const std::string expected = c.levels;
        EXPECT_EQ(levels(pit, 2, c.written, int(expected.size())), expected);
    });
}

TEST(PitGate, LowStopsPeriodicCountingAndRisingReloads) {
    // Channel 2 with count 10 loaded at 1; the gate falls while OUT is low and rises at 2000.
    struct Case {
        int mode;
        uint64_t gate_low;
        uint16_t held;
    };
    const Case cases[] = {
        {2, 10, 1},  // the clock of the low pulse
        {3, 7, 8},   // inside the low half
    };
    const auto case_name = [&](const Case& c) { return "mode " + std::to_string(c.mode); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 2, c.mode, 10, 0);
        ASSERT_FALSE(pit.output(2, c.gate_low));
        pit.set_gate(2, false, c.gate_low);
        EXPECT_FALSE(pit.gate(2));
        EXPECT_TRUE(pit.output(2, c.gate_low));  // forced high at once
        EXPECT_EQ(pit.next_rising_edge(2, c.gate_low), NEVER);
        EXPECT_EQ(read_word(pit, 2, c.gate_low + 1000), c.held);
        EXPECT_EQ(pit.view(2).state, PitCounterState::Counting);

        pit.set_gate(2, true, 2000);
        EXPECT_EQ(read_word(pit, 2, 2000), c.held);
        EXPECT_EQ(read_word(pit, 2, 2001), 10);
        EXPECT_TRUE(pit.output(2, 2001));
        EXPECT_EQ(pit.next_rising_edge(2, 2000), 2011u);
    });
}

TEST(PitGate, LowSuspendsModeZeroWithoutTouchingOut) {
    Pit8254 pit;
    program(pit, 1, 0, 100, 0);  // loaded at 1, terminal count at 101
    pit.set_gate(1, false, 50);
    EXPECT_EQ(read_word(pit, 1, 5000), 51);
    EXPECT_FALSE(pit.output(1, 5000));
    EXPECT_EQ(pit.next_rising_edge(1, 50), NEVER);
    pit.set_gate(1, true, 6000);  // the clocks 51-6000 did not count
    EXPECT_EQ(read_word(pit, 1, 6001), 50);
    EXPECT_EQ(pit.next_rising_edge(1, 6000), 6051u);
    EXPECT_TRUE(pit.output(1, 6051));
    EXPECT_EQ(read_word(pit, 1, 6052), 0xFFFF);  // counting goes on past 0
    EXPECT_TRUE(pit.output(1, 6052 + 70000));
    EXPECT_EQ(pit.next_rising_edge(1, 6051), NEVER);
}

TEST(PitOneShot, OutLevelsPerMode) {
    // Count 3 written at clock 1 (it loads at 2); modes 1 and 5 triggered by the gate's rise
    // at clock 3 (they load at 4).
    struct Case {
        int mode;
        bool triggered;
        const char* levels;  // clocks 0-9
    };
    const Case cases[] = {
        {0, false, "LLLLLHHHHH"},  // high once the count reaches 0, and stays high
        {4, false, "HHHHHLHHHH"},  // one-clock strobe at 0, N+1 clocks after the write
        {1, true, "HHHHLLLHHH"},   // low from the load to the terminal count
        {5, true, "HHHHHHHLHH"},   // strobe N+1 clocks after the trigger
    };
    const auto case_name = [&](const Case& c) { return "mode " + std::to_string(c.mode); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        std::string seen;
        for (uint64_t clock = 0; clock < 10; ++clock) {
            if (clock == 0 && c.triggered) pit.set_gate(2, false, clock);
            if (clock == 0) pit.write_control(control_word(2, PitAccess::LowByte, c.mode), clock);
            if (clock == 1) pit.write_counter(2, 3, clock);
            if (clock == 3 && c.triggered) pit.set_gate(2, true, clock);
            seen += pit.output(2, clock) ? 'H' : 'L';
        }
        EXPECT_EQ(seen, c.levels);
    });
}

TEST(PitOneShot, RetriggerRestartsModeOnePulse) {
    Pit8254 pit;
    pit.set_gate(2, false, 0);
    pit.write_control(control_word(2, PitAccess::LowByte, 1), 0);
    pit.write_counter(2, 5, 0);
    pit.set_gate(2, true, 10);  // pulse 11-15
    EXPECT_EQ(levels(pit, 2, 10, 3), "HLL");
    EXPECT_EQ(pit.next_rising_edge(2, 10), 16u);
    pit.set_gate(2, false, 12);
    pit.set_gate(2, true, 13);  // reloaded at 14: pulse to 18
    EXPECT_EQ(levels(pit, 2, 13, 7), "LLLLLLH");
    EXPECT_EQ(pit.next_rising_edge(2, 13), 19u);
}

TEST(PitEdges, NextRisingEdgeAgreesWithOutputLevels) {
    struct Case {
        const char* name;
        std::function<void(Pit8254&)> setup;  // channel 2
        uint64_t last_event;                  // queries start here: clocks never go back
    };
    const Case cases[] = {
        {"mode 2 count 5", [](Pit8254& p) { program(p, 2, 2, 5, 3); }, 3},
        {"mode 3 count 6", [](Pit8254& p) { program(p, 2, 3, 6, 3); }, 3},
        {"mode 3 count 7", [](Pit8254& p) { program(p, 2, 3, 7, 3); }, 3},
        {"mode 2 rewritten",
         [](Pit8254& p) {
             program(p, 2, 2, 9, 0);
             p.write_counter(2, 4, 5);
             p.write_counter(2, 0, 5);
         },
         5},
        {"mode 3 rewritten in low half",
         [](Pit8254& p) {
             program(p, 2, 3, 9, 0);
             p.write_counter(2, 5, 7);
             p.write_counter(2, 0, 7);
         },
         7},
        {"mode 3 gate pulse",
         [](Pit8254& p) {
             program(p, 2, 3, 8, 0);
             p.set_gate(2, false, 6);
             p.set_gate(2, true, 15);
         },
         15},
        {"mode 0", [](Pit8254& p) { program(p, 2, 0, 12, 2); }, 2},
        {"mode 4 gate low at strobe",
         [](Pit8254& p) {
             program(p, 2, 4, 6, 2);  // strobe at 9
             p.set_gate(2, false, 9);
         },
         9},
    };
    constexpr uint64_t HORIZON = 200;
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pit8254 pit;
        c.setup(pit);
        for (uint64_t clock = c.last_event; clock < c.last_event + 40; ++clock) {
            uint64_t scanned = NEVER;
            for (uint64_t at = clock + 1; at < HORIZON && scanned == NEVER; ++at)
                if (!pit.output(2, at - 1) && pit.output(2, at)) scanned = at;
            EXPECT_EQ(pit.next_rising_edge(2, clock), scanned) << "query at " << clock;
        }
    });
}

TEST(PitLatch, FreezesValueWhileCounterGoesOn) {
    Pit8254 pit;
    program(pit, 0, 2, 1000, 0);  // loaded at 1
    pit.write_control(control_word(0, PitAccess::Latch, 0), 10);
    EXPECT_EQ(pit.read_counter(0, 20), 991 & 0xFF);
    EXPECT_EQ(pit.read_counter(0, 500), 991 >> 8);
    EXPECT_EQ(read_word(pit, 0, 600), 401);  // released: the live count again
    EXPECT_EQ(pit.next_rising_edge(0, 600), 1001u);
}

TEST(PitLatch, ByteOrderPerAccessThenLiveReads) {
    // Mode 0, count written at clock 0 and loaded at 1: the count at clock c is N - (c - 1).
    // The latch is taken at clock 17.
    struct Read {
        uint64_t clock;
        uint8_t value;
    };
    struct Case {
        PitAccess access;
        std::vector<uint8_t> count_bytes;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        // 0x1234 - 16 = 0x1224 latched; live at 300: 0x1234 - 299 = 0x1109
        {PitAccess::LowThenHigh, {0x34, 0x12}, {{100, 0x24}, {200, 0x12}, {300, 0x09}, {300, 0x11}}},
        // 0xC8 - 16 = 0xB8 latched; live at 150: 200 - 149 = 0x33
        {PitAccess::LowByte, {0xC8}, {{100, 0xB8}, {150, 0x33}}},
        // 0x0500 - 16 = 0x04F0 latched; live at 400: 1280 - 399 = 0x0371
        {PitAccess::HighByte, {0x05}, {{100, 0x04}, {400, 0x03}}},
    };
    const auto case_name = [&](const Case& c) { return "access " + std::to_string(int(c.access)); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        pit.write_control(control_word(1, c.access, 0), 0);
        for (uint8_t byte : c.count_bytes) pit.write_counter(1, byte, 0);
        pit.write_control(control_word(1, PitAccess::Latch, 0), 17);
        for (const Read& r : c.reads)
            EXPECT_EQ(pit.read_counter(1, r.clock), r.value) << "read at " << r.clock;
    });
}

TEST(PitLatch, SecondLatchIgnoredUntilRead) {
    Pit8254 pit;
    program(pit, 0, 2, 1000, 0);
    const uint8_t latch = control_word(0, PitAccess::Latch, 0);
    pit.write_control(latch, 10);
    pit.write_control(latch, 50);
    EXPECT_EQ(read_word(pit, 0, 60), 991);
    pit.write_control(latch, 70);
    EXPECT_EQ(read_word(pit, 0, 80), 931);
}

TEST(PitLatch, ControlWordDropsLatch) {
    Pit8254 pit;
    program(pit, 0, 2, 1000, 0);
    pit.write_control(control_word(0, PitAccess::Latch, 0), 10);
    program(pit, 0, 2, 300, 20);  // loads at 21
    EXPECT_EQ(read_word(pit, 0, 30), 291);
}

TEST(PitReadBack, LatchesStatusThenCount) {
    Pit8254 pit;
    // Channel 2: LSB/MSB, mode 3, binary = status bits 5-0 0x36.
    pit.write_control(control_word(2, PitAccess::LowThenHigh, 3), 0);
    pit.write_counter(2, 0x10, 4);
    pit.write_counter(2, 0x00, 5);  // loads at 6
    constexpr uint8_t READ_BACK_CHANNEL_2 = 0xC8;  // count and status of counter 2
    pit.write_control(READ_BACK_CHANNEL_2, 5);
    EXPECT_EQ(pit.read_counter(2, 5), 0x80 | 0x40 | 0x36);  // OUT high, null count
    EXPECT_EQ(read_word(pit, 2, 5), 0);                     // not loaded yet
    pit.write_control(READ_BACK_CHANNEL_2, 8);
    EXPECT_EQ(pit.read_counter(2, 9), 0x80 | 0x36);
    EXPECT_EQ(read_word(pit, 2, 9), 12);  // latched at 8: 16, 14, 12
    EXPECT_EQ(read_word(pit, 2, 9), 10);  // released
}

TEST(PitReadBack, SelectsCountersAndKinds) {
    Pit8254 pit;
    program(pit, 0, 2, 1000, 0);
    program(pit, 1, 0, 1000, 0);  // OUT low until terminal count
    program(pit, 2, 2, 1000, 0);
    constexpr uint8_t COUNTS_OF_0_AND_2 = 0xC0 | 0x10 | 0x02 | 0x08;
    constexpr uint8_t STATUS_OF_1 = 0xC0 | 0x20 | 0x04;
    pit.write_control(COUNTS_OF_0_AND_2, 100);
    pit.write_control(STATUS_OF_1, 100);
    EXPECT_EQ(read_word(pit, 0, 200), 901);
    EXPECT_EQ(read_word(pit, 2, 200), 901);
    EXPECT_EQ(pit.read_counter(1, 200), 0x30);  // OUT low, count loaded, LSB/MSB mode 0
    EXPECT_EQ(read_word(pit, 1, 200), 801);     // the status was all that was latched
}

TEST(PitBcd, CountsInDecimal) {
    struct Case {
        int mode;
        uint16_t count;  // as written, BCD digits
        uint64_t clocks_after_load;
        uint16_t read;
        uint32_t reload;
    };
    const Case cases[] = {
        {.mode = 2, .count = 0x0000, .clocks_after_load = 0, .read = 0x0000, .reload = 10000},
        {.mode = 2, .count = 0x0000, .clocks_after_load = 1, .read = 0x9999, .reload = 10000},
        {.mode = 2, .count = 0x0000, .clocks_after_load = 9999, .read = 0x0001, .reload = 10000},
        {.mode = 2, .count = 0x1000, .clocks_after_load = 1, .read = 0x0999, .reload = 1000},
        {.mode = 0, .count = 0x0005, .clocks_after_load = 6, .read = 0x9999, .reload = 5},  // wraps from 0 to 9999
    };
    const auto case_name = [&](const Case& c) {
        return "mode " + std::to_string(c.mode) + " count " + std::to_string(c.count) + " after " +
               std::to_string(c.clocks_after_load);
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        program(pit, 0, c.mode, c.count, 0, true);
        EXPECT_TRUE(pit.view(0).bcd);
        EXPECT_EQ(pit.view(0).reload, c.reload);
        EXPECT_EQ(read_word(pit, 0, 1 + c.clocks_after_load), c.read);
    });
    Pit8254 pit;
    program(pit, 0, 2, 0x1000, 0, true);
    EXPECT_EQ(pit.next_rising_edge(0, 0), 1001u);
}

TEST(PitControl, ProgrammingStatesAndInitialOut) {
    struct Case {
        int mode_bits;
        PitMode mode;
        bool out;
    };
    const Case cases[] = {
        {0, PitMode::InterruptOnTerminalCount, false},
        {1, PitMode::HardwareOneShot, true},
        {2, PitMode::RateGenerator, true},
        {3, PitMode::SquareWave, true},
        {4, PitMode::SoftwareStrobe, true},
        {5, PitMode::HardwareStrobe, true},
        {6, PitMode::RateGenerator, true},
        {7, PitMode::SquareWave, true},
    };
    const auto case_name = [&](const Case& c) { return "mode bits " + std::to_string(c.mode_bits); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        Pit8254 pit;
        EXPECT_EQ(pit.view(1).state, PitCounterState::Unprogrammed);
        pit.write_counter(1, 0x55, 0);  // no control word yet: ignored
        EXPECT_EQ(pit.view(1).state, PitCounterState::Unprogrammed);

        pit.write_control(control_word(1, PitAccess::LowThenHigh, c.mode_bits), 10);
        Pit8254::ChannelView view = pit.view(1);
        EXPECT_EQ(view.state, PitCounterState::WaitingCount);
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(view.access, PitAccess::LowThenHigh);
        EXPECT_FALSE(view.bcd);
        EXPECT_EQ(pit.output(1, 10), c.out);

        pit.write_counter(1, 0, 11);
        EXPECT_EQ(pit.view(1).state, PitCounterState::WaitingCount);
        pit.write_counter(1, 0, 12);
        view = pit.view(1);
        EXPECT_EQ(view.state, PitCounterState::Counting);
        EXPECT_EQ(view.reload, 65536u);
    });
}

}  // namespace
}  // namespace sim
