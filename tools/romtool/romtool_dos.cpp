// ROMTOOL.EXE: romtool's checks and repairs in DOS, on the PC that holds the card, before
// TARNWICK writes an image; boot-test runs on the simulated PC and is the Linux build's.
#include "tools/romtool/commands.h"

int main(int argc, char** argv) { return romtool::romtool_main(argc, argv, nullptr); }
