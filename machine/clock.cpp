// The microsecond clock and delay.
#include "machine/clock.h"

#include "machine/hardware.h"

int16_t clock_state = CLOCK_IDLE;
uint32_t clock_base_ticks = 0;
uint32_t clock_last_ticks = 0;

namespace {

constexpr uint8_t TIMER0_RATE_GENERATOR = 0x34;  // channel 0, low then high byte, mode 2, binary
constexpr uint8_t TIMER0_LATCH = 0x00;
constexpr uint16_t PIC_COMMAND = 0x20;  // reads the interrupt request register, as the BIOS leaves it
constexpr uint8_t PIC_IRQ0 = 0x01;
constexpr uint16_t COUNTS_HALF_TICK = 0x8000;

bool tick_pending() { return (port_read(PIC_COMMAND) & PIC_IRQ0) != 0; }

uint32_t clock_start() {
    clock_state = CLOCK_RUNNING;
    interrupts_off();
    port_write(TIMER_CONTROL, TIMER0_RATE_GENERATOR);
    // Reload 0 is 65,536: one tick interrupt per 65,536 counts, and a count that falls by
    // one per timer clock in between.
    port_write(TIMER_COUNTER0, 0x00);
    port_write(TIMER_COUNTER0, 0x00);
    clock_base_ticks = bios_tick_count();
    // A tick that fell due while the caller had interrupts masked is taken as soon as they
    // are unmasked below, though the count has just begun again: the base must include it,
    // or the first readings run a whole tick ahead.
    if (tick_pending()) ++clock_base_ticks;
    interrupts_on();
    return 0;
}

}  // namespace

uint32_t clock_read_us() {
    if (clock_state == CLOCK_IDLE) return clock_start();

    // No tick may come between the latch and the tick-count read.
    interrupts_off();
    port_write(TIMER_CONTROL, TIMER0_LATCH);
    const uint8_t low = port_read(TIMER_COUNTER0);
    const uint8_t high = port_read(TIMER_COUNTER0);
    uint32_t ticks = bios_tick_count();
    const bool pending = tick_pending();
    interrupts_on();

    // In mode 2 a period reads 0 (65,536, the count just loaded or reloaded), then 0xFFFF
    // down to 1, so the counts gone by in it are 65,536 - latched, modulo 65,536. Taking
    // 0xFFFF - latched instead reads a fresh count as a whole period gone: the first
    // reading after the start would run a tick ahead and end the first wait at once.
    const uint16_t counts = uint16_t(0x10000u - ((uint32_t(high) << 8) | low));
    // A reload that came while interrupts were masked (a page load, the reading itself) has
    // started the count again, but its tick is still waiting in the interrupt controller:
    // without it the reading would fall a whole tick behind, and a wait begun on it would
    // end a tick early. A count still high means the request came after the latch.
    if (pending && counts < COUNTS_HALF_TICK) ++ticks;

    if (clock_state == CLOCK_REBASE) {
        clock_base_ticks = ticks;
        clock_state = CLOCK_RUNNING;
    }
    if (ticks >= clock_base_ticks)
        clock_last_ticks = ticks;
    else
        ticks += clock_last_ticks;  // the BIOS set the count back to 0 at midnight

    const uint32_t elapsed = ticks - clock_base_ticks;
    const uint32_t t = elapsed * CLOCK_US_PER_TICK;
    return t + ((t % 10'000) + uint32_t(counts) * CLOCK_US_PER_10000_COUNTS) / 10'000;
}

void clock_reset() {
    if (clock_state != CLOCK_IDLE) clock_state = CLOCK_REBASE;
}

void delay(double seconds) {
    // Counted as elapsed time rather than compared against start + span, so a wait whose
    // end lies past the clock's 32-bit wrap, or during which it wraps, still ends: each
    // forward step between two readings is taken modulo 2^32 and summed in 64 bits; a
    // step back (the clock given a new base meanwhile) adds nothing.
    const double span = seconds * CLOCK_US_PER_SECOND;
    const uint64_t span_us = span > 0 ? uint64_t(span) : 0;
    uint32_t latest = clock_read_us();
    uint64_t elapsed = 0;
    do {
        const uint32_t now = clock_read_us();
        const uint32_t step = now - latest;
        if (step < 0x80000000u) {
            elapsed += step;
            latest = now;
        }
    } while (elapsed < span_us);
}
