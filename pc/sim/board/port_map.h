// The simulated PC's I/O port map: which device answers each port, one row per device's
// range. The machine answers the program's port cycles by it (machine.cpp); the emulated
// video BIOS's cycles (x86_restart.cpp) also reach the POST code latch and the firmware
// debug ports, which exist only while that code runs, and go to the machine otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "pc/sim/devices/pci_bus.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/devices/vga_ports.h"

namespace sim {

// The motherboard's own decoding, where the IBM AT put it.
constexpr uint16_t PIC_COMMAND_PORT = 0x20;
constexpr uint16_t PIC_DATA_PORT = 0x21;
constexpr uint16_t PIT_COUNTER0_PORT = 0x40;
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr uint16_t SPEAKER_CONTROL_PORT = 0x61;  // system control port B
constexpr uint16_t PORT_POST_CODE = 0x80;
// What the emulators' firmware writes its messages to.
constexpr uint16_t PORT_DEBUG_CONSOLE = 0x402;
constexpr uint16_t PORT_DEBUG_INFO = 0x500;  // the LGPL VGA BIOS's debug messages

enum class PortDevice : uint8_t {
    None,          // no row claims the port: it floats
    Pic,           // the 8259 (pic.h)
    Pit,           // the 8254 (pit.h): counters 0-2, then the control word
    Speaker,       // gate and data of the speaker, refresh and OUT 2 read back
    PostCode,      // the POST code latch; only the emulated video BIOS's writes are kept
    Vga,           // the card's VGA registers (vga_ports.h)
    Printer,       // LPT1 (printer.h)
    DebugConsole,  // under emulation only
    PciConfig,     // configuration mechanism 1 (pci_bus.h)
};

// A port no row claims floats: reads give 0xFF, writes go nowhere.
struct PortClaim {
    uint16_t first, last;
    PortDevice device;
};

// In port order; no two rows claim the same port.
constexpr PortClaim PORT_MAP[] = {
    {PIC_COMMAND_PORT, PIC_DATA_PORT, PortDevice::Pic},
    {PIT_COUNTER0_PORT, PIT_CONTROL_PORT, PortDevice::Pit},
    {SPEAKER_CONTROL_PORT, SPEAKER_CONTROL_PORT, PortDevice::Speaker},
    {PORT_POST_CODE, PORT_POST_CODE, PortDevice::PostCode},
    {VGA_CRTC_INDEX_MONO, VGA_INPUT_STATUS_1_MONO, PortDevice::Vga},
    {LPT1_DATA_PORT, LPT1_CONTROL_PORT, PortDevice::Printer},
    {VGA_ATTRIBUTE_INDEX_DATA, VGA_INPUT_STATUS_1_COLOUR, PortDevice::Vga},
    {PORT_DEBUG_CONSOLE, PORT_DEBUG_CONSOLE, PortDevice::DebugConsole},
    {PORT_DEBUG_INFO, PORT_DEBUG_INFO, PortDevice::DebugConsole},
    {PCI_CONFIG_ADDRESS_PORT, PCI_CONFIG_DATA_PORT + 3, PortDevice::PciConfig},
};

constexpr bool port_map_in_order() {
    for (size_t i = 0; i < std::size(PORT_MAP); ++i) {
        if (PORT_MAP[i].first > PORT_MAP[i].last) return false;
        if (i > 0 && PORT_MAP[i - 1].last >= PORT_MAP[i].first) return false;
    }
    return true;
}
static_assert(port_map_in_order(), "each port has one device at most");

constexpr PortDevice port_device(uint16_t port) {
    for (const PortClaim& claim : PORT_MAP)
        if (port >= claim.first && port <= claim.last) return claim.device;
    return PortDevice::None;
}

}  // namespace sim
