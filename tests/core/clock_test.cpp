// The microsecond clock, delay and the speaker, against the simulated PC's 8254 and BIOS
// tick.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "machine/clock.h"
#include "machine/hardware.h"
#include "machine/tones.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

class ClockTest : public ::testing::Test, protected testing_support::SimPc {
protected:
    // Lets time pass, with interrupts masked, so that the next clock reading latches
    // `count` in channel 0 (counting from the clock's own programming). The latch is the
    // reading's first port cycle, one I/O access after the call begins; a tick that falls
    // due meanwhile stays pending until the reading unmasks interrupts after the latch.
    void advance_until_latch_reads(uint16_t count) {
        const uint64_t last_reload = m.pit().next_rising_edge(0, m.pit_clock()) - 65536;
        // Mode 2 with 65,536: the count reads 0 at a reload, then 0xFFFF, 0xFFFE, ...
        uint64_t latch_clock = last_reload + (count == 0 ? 65536 : 65536 - count);
        while (sim::pit_ns_at_clock(latch_clock) < m.now_ns() + sim::ISA_IO_ACCESS_NS + 1) latch_clock += 65536;
        interrupts_off();
        m.advance(sim::pit_ns_at_clock(latch_clock) - sim::ISA_IO_ACCESS_NS - m.now_ns());
    }

    uint32_t ticks() const { return m.load<uint32_t>(BDA_ADDR(timer_ticks)); }
};

TEST_F(ClockTest, FirstReadingStartsTheClockAtZeroAndProgramsChannel0) {
    EXPECT_EQ(clock_read_us(), 0u);
    EXPECT_EQ(clock_state, CLOCK_RUNNING);
    const sim::Pit8254::ChannelView ch0 = m.pit().view(0);
    EXPECT_EQ(ch0.mode, sim::PitMode::RateGenerator);
    EXPECT_EQ(ch0.reload, 65536u);
    EXPECT_EQ(clock_base_ticks, ticks());
    EXPECT_TRUE(m.interrupt_flag());
}

TEST_F(ClockTest, ReadingsCombineTicksAndTimerCounts) {
    struct Case {
        bool rebase;       // elapsed 0: the reading takes the tick count as its base
        uint16_t latched;  // channel 0's count at the latch
        uint32_t expected;
    };
    const Case cases[] = {
        {false, 0x7FFF, 82'389},   // one tick: 54,925 + (4,925 + 32,769 x 8,381) / 10,000
        {true, 0xFFFF, 0},         // one count, 0.84 us
        {true, 0x0000, 0},         // the reload itself: its tick, still pending, is the new base
        {false, 0x0000, 109'850},  // the second reload: two ticks, its own still pending
    };
    const auto case_name = [&](const Case& c) {
        return (testing::Message() << "latched 0x" << std::hex << c.latched).GetString();
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        start_cold();  // the program started again on this machine
        ASSERT_EQ(clock_read_us(), 0u);
        if (c.rebase) {
            clock_reset();
        } else {
            const uint32_t base = clock_base_ticks;
            while (ticks() < base + 1) m.advance(100'000);
        }
        advance_until_latch_reads(c.latched);
        EXPECT_EQ(clock_read_us(), c.expected);
        EXPECT_EQ(clock_state, CLOCK_RUNNING);
    });
}

TEST_F(ClockTest, MidnightAddsTheLastCountSeenBeforeTheReset) {
    ASSERT_EQ(clock_read_us(), 0u);
    // Just past a tick, so that the latch below falls in the same timer period.
    const uint32_t before = ticks();
    while (ticks() == before) m.advance(100'000);
    clock_base_ticks = 1'500'000;
    clock_last_ticks = 1'573'039;
    m.store<uint32_t>(BDA_ADDR(timer_ticks), 5);
    advance_until_latch_reads(0x7FFF);
    const uint32_t t = 73'044u * 54'925u;
    EXPECT_EQ(clock_read_us(), t + ((t % 10'000) + 32'769u * 8'381u) / 10'000);
    EXPECT_EQ(clock_last_ticks, 1'573'039u) << "a reading below the base keeps the last count";
}

// A page load masks interrupts for over 100 us; a timer reload in that time restarts the
// count while its tick waits in the interrupt controller. The reading must count that tick,
// or the wait begun on it ends a tick early and the chip is polled before it has started.
TEST_F(ClockTest, TickPendingAtAReadingIsCounted) {
    ASSERT_EQ(clock_read_us(), 0u);
    const uint64_t edge = sim::pit_ns_at_clock(m.pit().next_rising_edge(0, m.pit_clock()));
    m.advance(edge - 20'000 - m.now_ns());  // 20 us before the reload
    const uint32_t just_before = clock_read_us();
    interrupts_off();
    m.advance(edge + 10'000 - m.now_ns());  // the reload comes while masked
    ASSERT_TRUE(m.irq0_pending());
    const uint32_t just_after = clock_read_us();
    EXPECT_GT(just_after, just_before);
    EXPECT_LT(just_after - just_before, 40u);

    interrupts_off();
    m.advance(sim::pit_ns_at_clock(m.pit().next_rising_edge(0, m.pit_clock())) + 10'000 - m.now_ns());
    ASSERT_TRUE(m.irq0_pending());
    const uint64_t start = m.now_ns();
    delay(0.001);
    EXPECT_GE(m.now_ns() - start, 1'000'000u) << "the wait lasts its span";
}

TEST_F(ClockTest, TheBiosTickStandsStillWhileInterruptsAreMasked) {
    const uint32_t before = ticks();
    interrupts_off();
    m.advance(10 * 55'000'000ull);  // ten ticks' worth
    EXPECT_EQ(ticks(), before);
    EXPECT_TRUE(m.irq0_pending());
    interrupts_on();
    EXPECT_EQ(ticks(), before + 1) << "one request was held pending; the rest were lost";
}

TEST_F(ClockTest, DelayWaitsAtLeastItsSpanAndNotMuchMore) {
    struct Case { double seconds; uint64_t min_us; };
    const Case cases[] = {{0.0, 0}, {0.001, 1'000}, {0.01, 10'000}, {0.1, 100'000}, {0.7, 700'000}};
    clock_read_us();
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.seconds); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const uint64_t start = m.now_ns();
        delay(c.seconds);
        const uint64_t waited_us = (m.now_ns() - start) / 1'000;
        EXPECT_GE(waited_us, c.min_us);
        EXPECT_LT(waited_us, c.min_us + 100) << "one reading costs a few microseconds";
    });
}

// The program meets the clock cold: its first wait begins with the reading that starts
// the clock, right after a command sequence masked interrupts. Whatever the timer and the
// tick were doing at that moment, the wait lasts its span.
TEST_F(ClockTest, DelayFromAColdClockWaitsItsSpan) {
    auto next_edge_ns = [&] { return sim::pit_ns_at_clock(m.pit().next_rising_edge(0, m.pit_clock())); };
    struct Case {
        const char* what;
        std::function<void()> set_up;
    };
    const Case cases[] = {
        {"no reading yet", [] {}},
        {"just after a tick", [&] {
             const uint32_t before = ticks();
             while (ticks() == before) m.advance(1'000);
         }},
        {"a tick pending as the clock starts", [&] {
             interrupts_off();
             m.advance(next_edge_ns() + 2'000 - m.now_ns());
             ASSERT_TRUE(m.irq0_pending());
         }},
        {"the first latch at the counter's reload", [&] {
             ASSERT_EQ(clock_read_us(), 0u);
             clock_reset();
             advance_until_latch_reads(0x0000);
         }},
        {"the clock given a new base", [&] {
             ASSERT_EQ(clock_read_us(), 0u);
             m.advance(30'000'000);
             clock_reset();
         }},
    };
    for (const double seconds : {0.001, 0.01}) {
        const auto case_name = [&](const Case& c) {
            return (testing::Message() << c.what << ", " << seconds << " s").GetString();
        };
        testing_support::for_each_case(cases, case_name, [&](const Case& c) {
            start_cold();  // the program started again on this machine
            c.set_up();
            const uint64_t start = m.now_ns();
            delay(seconds);
            const uint64_t waited_us = (m.now_ns() - start) / 1'000;
            EXPECT_GE(waited_us, uint64_t(seconds * 1e6));
            EXPECT_LT(waited_us, uint64_t(seconds * 1e6) + 100);
        });
    }
}

TEST_F(ClockTest, DelayEndsAcrossTheClocksWrap) {
    ASSERT_EQ(clock_read_us(), 0u);
    // Put the base 78,195 ticks back (2^32 us is 78,196.2 ticks) so the clock wraps
    // within the next two ticks, then wait across the wrap.
    clock_base_ticks = ticks() - 78'195;
    const uint32_t before = clock_read_us();
    ASSERT_GT(before, 0xFFFF0000u - 54'925u * 2);
    const uint64_t start = m.now_ns();
    delay(0.2);
    EXPECT_GE(m.now_ns() - start, 200'000'000u);
    EXPECT_LT(m.now_ns() - start, 201'000'000u);
    EXPECT_LT(clock_read_us(), before) << "the clock wrapped during the wait";
}

TEST_F(ClockTest, AlertTunePlaysSevenNotesAndRestoresTheSpeakerPort) {
    std::vector<sim::BusEvent> bus;
    m.port_out(0x61, 0x0C);  // parity-check bits a BIOS might leave set
    m.set_bus_log(&bus);
    alert_tune();
    m.set_bus_log(nullptr);

    int square_wave_commands = 0;
    for (const sim::BusEvent& e : bus)
        if (e.kind == sim::BusEvent::Kind::PortOut && e.address == 0x43 && e.value == 0xB6) ++square_wave_commands;
    EXPECT_EQ(square_wave_commands, 7);
    EXPECT_EQ(m.speaker_control(), 0x0C);

    const uint32_t divisors[] = {6'896, 5'034, 3'861, 3'428, 2'742, 2'742, 2'742};
    ASSERT_EQ(m.tones().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.tones()[i].divisor, divisors[i]);
        EXPECT_GE(m.tones()[i].duration_ns, 100'000'000u);
        EXPECT_LT(m.tones()[i].duration_ns, 100'200'000u);
    }
}

TEST_F(ClockTest, ToneTooLowForTheCounterIsARest) {
    const uint64_t start = m.now_ns();
    speaker_tone(18, 0.05);
    EXPECT_TRUE(m.tones().empty());
    EXPECT_GE(m.now_ns() - start, 50'000'000u);
    speaker_tone(0, 0.01);
    EXPECT_TRUE(m.tones().empty());
}

}  // namespace
