// The video card's BIOS chip as the simulator keeps it: the card file (the chip's 131,072
// bytes, raw, as a hardware programmer reads them), the chip's non-volatile state in a small
// text file beside it named after it plus ".state", and the plain ROM card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/sim/flash_card.h"

namespace sim {

constexpr uint32_t CARD_CHIP_BYTES = 131'072;

// Reads a card file; false with a complete message when it is missing, unreadable or not
// exactly the chip's size.
bool load_card_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes a whole card file (through a temporary beside it, so a failed write never leaves
// a half card under the name).
bool save_card_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// CARD.state: "sdp=on|off" and "boot-blocks-locked=none|low|high|both", a line each.
std::string card_state_path(const std::string& card_path);
// False with a complete message when the file cannot be read or says anything else.
bool load_card_state(const std::string& path, FlashNonVolatile& state, std::string& error);
bool save_card_state(const std::string& path, const FlashNonVolatile& state, std::string& error);

// A card whose chip is a mask ROM (the `rom` row) over bytes held in memory.
class PlainRom : public FlashCard {
public:
    explicit PlainRom(std::vector<uint8_t> chip);
};

}  // namespace sim
