// romtool's commands over a ROM file: info, fix-checksum, diff, and the command line that
// chooses one. Plain C++ over the C library, so that the DOS build has them too; boot-test,
// which needs the simulated PC, is given by the Linux build only.
#pragma once

#include "tools/romtool/rom_file.h"

namespace romtool {

constexpr int ROMTOOL_EXIT_OK = 0;
constexpr int ROMTOOL_EXIT_REFUSED = 1;        // info: would not load or start; boot-test: did not return; diff: differ
constexpr int ROMTOOL_EXIT_USAGE = 2;
constexpr int ROMTOOL_EXIT_NO_FILE = 3;
constexpr int ROMTOOL_EXIT_SHORT_FILE = 4;
constexpr int ROMTOOL_EXIT_NO_SIGNATURE = 5;
constexpr int ROMTOOL_EXIT_SIZE_ZERO = 6;
constexpr int ROMTOOL_EXIT_SIZE_MISMATCH = 7;  // fix-checksum: the size byte disagrees with the length
constexpr int ROMTOOL_EXIT_WRITE_FAILED = 8;
constexpr int ROMTOOL_EXIT_NOT_LOADABLE = 9;   // check: TARNWICK would refuse to load the image

// Runs an image that passed the checks; its exit code.
using BootTest = int (*)(const char* path, const RomFile& file);

// What the image's initialisation did when run as TARNWICK's video BIOS restart runs it,
// from the card's chip with its software data protection on, as a write leaves it.
struct RestartRun {
    bool returned = false;
    bool rom_written = false;  // it wrote into C000 (its own segment)
    uint16_t rom_write_offset = 0;
    uint8_t rom_write_value = 0;
};
// Runs it so; false where there is nothing to run it on.
using RestartProbe = bool (*)(const RomFile& file, RestartRun& run);

// What an image that writes into its own segment while it starts comes to: three lines
// for boot-test, one for check.
extern const char RUNS_FROM_RAM[];
extern const char RUNS_FROM_RAM_LINE[];

// The whole command line (argv[0] the program); `boot_test` and `probe` null where there
// is no emulated PC (the DOS build).
int romtool_main(int argc, char** argv, BootTest boot_test, RestartProbe probe = nullptr);

// check (check_command.cpp): the findings about the image at `path`, compared with the
// card's IDs when given; ROMTOOL_EXIT_OK when TARNWICK would write it without a question,
// ROMTOOL_EXIT_REFUSED when it would ask first, ROMTOOL_EXIT_NOT_LOADABLE when it would
// not load it.
struct CheckCard {
    bool given = false;
    uint16_t vendor = 0, device = 0;
};
int check_image_file(const char* path, const CheckCard& card, RestartProbe probe);

// card (card_command.cpp): the PCI display controllers of the PC the seam reaches and the
// image at C000; ROMTOOL_EXIT_REFUSED when that image does not carry the primary adapter's
// IDs, else ROMTOOL_EXIT_OK (no PCI BIOS, or no VGA-compatible controller, included).
int card_report();

}  // namespace romtool
