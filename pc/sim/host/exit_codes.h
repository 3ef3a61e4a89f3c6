// The simulator's own exit codes, above the program's own 0-9: the simulated PC on Linux and
// the emulated card of TWSIM.EXE end a run with the same ones. Nothing but the language, as
// TWSIM.EXE carries it.
#pragma once

namespace sim {

constexpr int SIM_EXIT_BAD_SETTING = 120;
constexpr int SIM_EXIT_KEYS_USED_UP = 121;
constexpr int SIM_EXIT_BIOS_HUNG = 122;
constexpr int SIM_EXIT_POWER_CUT = 123;  // TARNWICK_SIM_FAULT=power-cut:PAGE took effect
constexpr int SIM_EXIT_FILE_FAILED = 124;  // a file the simulator writes (card, state, logs) failed
constexpr int SIM_EXIT_BIOS_NOT_WHOLE = 125;  // the card's BIOS code was run while not whole (card_bios.h)

}  // namespace sim
