// Virtual-time costs of the simulated PC's operations, ISA-like: the machine charges them
// as the program touches memory, ports and BIOS services, and every timed device (the
// 8254, the BIOS tick, the flash chip's internal write) runs against the sum.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint64_t NS_PER_US = 1'000;
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

// A memory cycle to conventional RAM on the CPU's own bus.
constexpr uint64_t RAM_ACCESS_NS = 100;
// An 8-bit ISA memory cycle with wait states: video memory and the ROM window.
constexpr uint64_t ISA_MEMORY_ACCESS_NS = 1'000;
// An ISA I/O cycle (IN or OUT).
constexpr uint64_t ISA_IO_ACCESS_NS = 1'000;
// Entering and leaving a BIOS or DOS service (INT, its dispatch, IRET).
constexpr uint64_t SOFTWARE_INTERRUPT_NS = 10 * NS_PER_US;
// The timer tick service routine (IRQ 0, INT 08h) once taken.
constexpr uint64_t TICK_INTERRUPT_NS = 5 * NS_PER_US;
// A far call and return with the register saves around it.
constexpr uint64_t FAR_CALL_NS = 2 * NS_PER_US;

}  // namespace sim
