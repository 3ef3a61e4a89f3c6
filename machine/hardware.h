// The machine's hardware operations, over the seam, for the flash driver, the clock and the
// update driver: the ROM window at `rom_segment`, 8-bit I/O ports, the interrupt flag and
// the BIOS tick count.
#pragma once

#include <stdint.h>

// Segment of the ROM window; every flash address is an offset into it. Set once by the
// update driver before the first chip access.
extern uint16_t rom_segment;

// One bus cycle each, in program order: the chip answers consecutive reads differently
// while it writes, so none may be skipped, merged or reordered. C linkage: the emulated
// card's DOS build wraps them by their linker names.
extern "C" uint8_t rom_read(uint16_t offset);
extern "C" void rom_write(uint16_t offset, uint8_t value);

// The 8254's data ports for channels 0 and 2, its mode/command port, and the speaker port.
constexpr uint16_t TIMER_COUNTER0 = 0x40;
constexpr uint16_t TIMER_COUNTER2 = 0x42;
constexpr uint16_t TIMER_CONTROL = 0x43;
constexpr uint16_t SPEAKER_CONTROL = 0x61;

uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);

void interrupts_off();
void interrupts_on();

// The BIOS's tick count at 0040:006C; read it only with interrupts masked so that no tick
// comes between its two halves.
uint32_t bios_tick_count();
