// Card files and the plain ROM.
#include "pc/sim/card.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

bool load_card_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open the card file " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(CARD_CHIP_BYTES + 1, 0);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) {
        error = "cannot read the card file " + path;
        return false;
    }
    if (got != CARD_CHIP_BYTES) {
        error = "the card file " + path + " holds " + std::to_string(got > CARD_CHIP_BYTES ? got - 1 : got) +
                (got > CARD_CHIP_BYTES ? " or more" : "") + " bytes; a card file is exactly the chip's " +
                std::to_string(CARD_CHIP_BYTES) + " bytes";
        return false;
    }
    bytes.resize(CARD_CHIP_BYTES);
    return true;
}

bool save_card_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write the card file " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void PlainRom::bus_write(uint16_t offset, uint8_t value, Machine& machine) {
    machine.trace().event(machine.now_ns(), "rom-write %04X <- %02X ignored (mask ROM)", offset, value);
}

}  // namespace sim
