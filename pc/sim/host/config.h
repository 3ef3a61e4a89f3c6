// The simulated PC's settings, read from the environment (the program's own command line
// stays as DOS has it). A value the simulator cannot use is refused with the variable's
// name and what it accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/pci_bus.h"
#include "pc/sim/host/exit_codes.h"

namespace sim {

enum class CpuMode : uint8_t { Real, Protected, Virtual8086 };

// Video BIOS shadowing as the PC's setup chose it (shadow.h).
enum class ShadowMode : uint8_t {
    Off,        // the window is the card
    Read,       // reads come from a RAM copy made at power-on, writes reach the card
    ReadWrite,  // reads and writes hit the copy; the card sees nothing
};

struct Config {
    std::string chip = "sst29ee010";             // TARNWICK_SIM_CHIP: a row of the chip table
    ChipFault fault;                             // TARNWICK_SIM_FAULT
    ChipTimingMode timing = ChipTimingMode::Typical;  // TARNWICK_SIM_TIMING
    ShadowMode shadow = ShadowMode::Off;         // TARNWICK_SIM_SHADOW
    CpuMode cpu = CpuMode::Real;                 // TARNWICK_SIM_CPU
    uint8_t video_mode = 3;                      // TARNWICK_SIM_VIDEO_MODE: 3 or 7
    std::optional<uint32_t> far_heap_bytes;      // TARNWICK_SIM_FAR_HEAP
    std::string card_path;                       // TARNWICK_SIM_CARD, empty = default card
    std::optional<std::string> keys;             // TARNWICK_SIM_KEYS (set means headless)
    std::string screens_path;                    // TARNWICK_SIM_SCREENS
    std::string trace_path;                      // TARNWICK_SIM_TRACE
    std::string printer_path;                    // TARNWICK_SIM_PRINTER
    PciBus pci;                                  // TARNWICK_SIM_PCI: none = no PCI BIOS
};

struct ConfigError {
    std::string variable;
    std::string message;  // complete sentence naming the variable and the accepted values
};

// Reads every setting through `lookup` (getenv in the program, a table in tests).
// Returns false and fills `error` for the first unusable value.
using EnvLookup = const char* (*)(const char* name, void* context);
bool read_config(EnvLookup lookup, void* context, Config& config, ConfigError& error);
bool read_config_from_environment(Config& config, ConfigError& error);

}  // namespace sim
