// Card files, their state files and the plain ROM.
#include "pc/sim/card.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

struct LockName {
    const char* name;
    uint8_t blocks;
};
constexpr LockName LOCK_NAMES[] = {
    {"none", 0},
    {"low", FLASH_BOOT_BLOCK_LOW},
    {"high", FLASH_BOOT_BLOCK_HIGH},
    {"both", FLASH_BOOT_BLOCK_LOW | FLASH_BOOT_BLOCK_HIGH},
};
constexpr const char* STATE_ACCEPTS = "it holds the lines sdp=on|off and boot-blocks-locked=none|low|high|both";

// Writes `data` as the whole of `path`, through a temporary beside it, so a failed write
// never leaves half a file under the name.
bool replace_file(const std::string& path, const void* data, size_t size, std::string& error, const char* what) {
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data, 1, size, f) == size;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::string("cannot write the ") + what + " " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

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
    return replace_file(path, bytes.data(), bytes.size(), error, "card file");
}

std::string card_state_path(const std::string& card_path) { return card_path + ".state"; }

bool load_card_state(const std::string& path, FlashNonVolatile& state, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        error = "cannot open the card state file " + path + ": " + std::strerror(errno);
        return false;
    }
    bool have_sdp = false, have_locks = false;
    char line[128];
    int number = 0;
    std::string complaint;
    while (complaint.empty() && std::fgets(line, sizeof line, f)) {
        ++number;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        const size_t equals = text.find('=');
        const std::string key = text.substr(0, equals), value = equals == std::string::npos ? "" : text.substr(equals + 1);
        if (key == "sdp" && (value == "on" || value == "off")) {
            state.sdp_enabled = value == "on";
            have_sdp = true;
            continue;
        }
        bool known_lock = false;
        for (const LockName& l : LOCK_NAMES)
            if (key == "boot-blocks-locked" && value == l.name) {
                state.boot_blocks_locked = l.blocks;
                known_lock = true;
            }
        if (known_lock) {
            have_locks = true;
            continue;
        }
        complaint = "line " + std::to_string(number) + " (\"" + text + "\") cannot be used";
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) complaint = "cannot be read";
    else if (complaint.empty() && !(have_sdp && have_locks)) complaint = "lacks a line";
    if (complaint.empty()) return true;
    error = "the card state file " + path + ": " + complaint + "; " + STATE_ACCEPTS;
    return false;
}

bool save_card_state(const std::string& path, const FlashNonVolatile& state, std::string& error) {
    const char* locks = LOCK_NAMES[0].name;
    for (const LockName& l : LOCK_NAMES)
        if (l.blocks == state.boot_blocks_locked) locks = l.name;
    const std::string text = std::string("# the card's flash chip, what it keeps besides its array\nsdp=") +
                             (state.sdp_enabled ? "on" : "off") + "\nboot-blocks-locked=" + locks + "\n";
    return replace_file(path, text.data(), text.size(), error, "card state file");
}

PlainRom::PlainRom(std::vector<uint8_t> chip)
    : FlashCard(*find_chip_row("rom"), ChipFault{}, std::move(chip), FlashNonVolatile{false, 0}) {}

}  // namespace sim
