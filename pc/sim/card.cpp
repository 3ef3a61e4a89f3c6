// Card files, their state files and the plain ROM.
#include "pc/sim/card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/sim/host_files.h"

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

// Writes `data` as the whole of `path`, through PATH.new beside it, replaced only once it is
// complete: a failed write or a kill never leaves half a file under the name. The temporary
// is created exclusively, so a name planted there (a symlink) is never written through; one
// left by a killed run is removed first, as long as it is a file or a symlink.
bool replace_file(const std::string& path, const void* data, size_t size, std::string& error, const char* what) {
    const std::string temporary = path + ".new";
    const auto fail = [&](const std::string& doing) {
        error = doing + ": " + std::strerror(errno);
        return false;
    };
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd < 0 && errno == EEXIST && ::lstat(temporary.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
        ::unlink(temporary.c_str()) == 0)
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot create " + temporary);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += size_t(n);
    }
    const int write_errno = errno;
    const bool synced = done == size && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (done != size) errno = write_errno;
    // renameat: the simulator's own rename, not the one the program's files go through.
    if (!synced || !closed || ::renameat(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str()) != 0) {
        fail(std::string("cannot write the ") + what + " " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// One line of any length, its line feed kept; false at the end with nothing read.
bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(f)) != EOF;) {
        line += char(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

}  // namespace

bool load_card_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = open_sim_input("the card file", path, error);
    if (!f) return false;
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
    std::FILE* f = open_sim_input("the card state file", path, error);
    if (!f) return false;
    bool have_sdp = false, have_locks = false;
    int number = 0;
    std::string complaint;
    std::string text;
    while (complaint.empty() && read_line(f, text)) {
        ++number;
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
