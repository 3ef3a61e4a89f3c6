// Interrupt handlers that are host code: a far address in HOST_ENTRY_SEGMENT stands for a
// registered host function, so that a vector can point at it and the simulated DOS can
// call it where a real DOS would issue the interrupt.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace sim {

// Nothing of the machine's lies here: no BIOS service entry, no ROM, no RAM.
constexpr uint16_t HOST_ENTRY_SEGMENT = 0xF800;

// An interrupt 24h handler: DOS's AX, DI and the device header at BP:SI in, the action for
// DOS (AL: 0 ignore, 1 retry, 2 abort, 3 fail) out.
using CriticalErrorEntry = uint8_t (*)(uint16_t ax, uint16_t di, pc::FarPtr device);

// The address that stands for `handler`; the same one each time for the same handler.
pc::FarPtr host_critical_error_entry(CriticalErrorEntry handler);
// The handler an address stands for, or null when it is not a host entry.
CriticalErrorEntry critical_error_entry_at(pc::FarPtr address);

}  // namespace sim
