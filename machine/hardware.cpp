// The machine's hardware operations over the seam.
#include "machine/hardware.h"

#include "pc/pc.h"

// Forwards each operation to a single pc:: call; a ROM offset is joined to whatever rom_segment
// holds at the moment of access, so changing the segment redirects every later ROM read and write.
uint16_t rom_segment = 0xC000;

namespace {
constexpr pc::FarPtr BIOS_TICK_COUNT = pc::far_ptr(0x0040, 0x006C);
}

uint8_t rom_read(uint16_t offset) { return pc::peek8(pc::far_ptr(rom_segment, offset)); }
void rom_write(uint16_t offset, uint8_t value) { pc::poke8(pc::far_ptr(rom_segment, offset), value); }
uint8_t port_read(uint16_t port) { return pc::port_in8(port); }
void port_write(uint16_t port, uint8_t value) { pc::port_out8(port, value); }
void interrupts_off() { pc::cli(); }
void interrupts_on() { pc::sti(); }
uint32_t bios_tick_count() { return pc::peek32(BIOS_TICK_COUNT); }
