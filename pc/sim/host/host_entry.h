// Interrupt handlers that are host code: a far address in HOST_ENTRY_SEGMENT stands for a
// registered host function, so that a vector can point at it and the simulated DOS can
// call it where a real DOS would issue the interrupt.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace sim {

// Nothing of the machine's lies here: no BIOS service entry, no ROM, no RAM.
constexpr uint16_t HOST_ENTRY_SEGMENT = 0xF800;

// The address that stands for an interrupt 24h handler; the same one each time for the
// same handler, and a different one for each.
pc::FarPtr host_critical_error_entry(pc::CriticalErrorHandler handler);
// The handler an address stands for, or null when it is not a host entry.
pc::CriticalErrorHandler critical_error_entry_at(pc::FarPtr address);

}  // namespace sim
