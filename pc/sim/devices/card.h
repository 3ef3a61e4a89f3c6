// The video card's BIOS chip as the simulator keeps it: the card file (the chip's 131,072
// bytes, raw, as a hardware programmer reads them), the chip's non-volatile state in a small
// text file beside it named after it plus ".state", and the plain ROM card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"

namespace sim {

enum class CardAccess : uint8_t {
    Update,  // the run writes the chip: no other run may have the card (an exclusive lock)
    Read,    // the run only reads it: others that only read may too (a shared lock)
};
// Opens the card file for the run and locks it against other runs for as long as the
// descriptor stays open (flock, never waiting: a card in use is refused at once), then
// reads its bytes. The descriptor, or -1 with a complete message when the file is missing
// (saying how to make one), not a regular file, in use by another run, unreadable or not
// exactly the chip's size.
int open_card_file(const std::string& path, CardAccess access, std::vector<uint8_t>& bytes, std::string& error);
// Writes a whole card file (through a temporary beside it, so a failed write never leaves
// a half card under the name).
bool save_card_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// CARD.state, the chip's state file (pc/sim/devices/card_state.h has what it holds).
std::string card_state_path(const std::string& card_path);
// False with a complete message when the file cannot be read or says anything else (the
// line quoted, cut short and its control bytes shown as \xHH).
bool load_card_state(const std::string& path, FlashNonVolatile& state, std::string& error);
bool save_card_state(const std::string& path, const FlashNonVolatile& state, std::string& error);

// A card whose chip is a mask ROM (the `rom` row) over bytes held in memory.
class PlainRom : public FlashCard {
public:
    explicit PlainRom(std::vector<uint8_t> chip);
};

}  // namespace sim
