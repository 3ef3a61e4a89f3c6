// Card files, their state files and the plain ROM.
#include "pc/sim/card.h"

#include <fcntl.h>
#include <sys/file.h>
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
constexpr const char* STATE_ACCEPTS =
    "it holds the lines sdp=on|off and boot-blocks-locked=none|low|high|both, and may hold mode=read|id";
// A line quoted in a message: enough to find it, never a flood, nothing that moves a terminal.
constexpr size_t STATE_QUOTE_CHARS = 60;
// No line that means anything is longer; a longer one is kept only this far.
constexpr size_t STATE_LINE_KEPT_CHARS = 256;

// Writes `data` as the whole of `path`, through a temporary beside it, replaced only once it
// is complete: a failed write or a kill never leaves half a file under the name. The
// temporary is PATH.new or the first free PATH.new1 to PATH.new9, created exclusively: a
// name already there, whoever put it there (a symlink planted, a file a killed run left, a
// file the program saved under that name), is passed over and left as it is.
bool replace_file(const std::string& path, const void* data, size_t size, std::string& error, const char* what) {
    constexpr int TEMPORARY_NAMES = 10;
    std::string temporary;
    int fd = -1;
    for (int n = 0; n < TEMPORARY_NAMES && fd < 0; ++n) {
        temporary = path + ".new" + (n == 0 ? std::string() : std::to_string(n));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create a temporary beside the " + std::string(what) + " " + path + ": " +
                (errno == EEXIST ? std::string("every name from ") + path + ".new to " + path + ".new9 is taken"
                                 : std::strerror(errno));
        return false;
    }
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
        error = std::string("cannot write the ") + what + " " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// One line, its line feed kept, of any length but kept only to STATE_LINE_KEPT_CHARS
// (`cut` says whether more followed); false at the end with nothing read.
bool read_line(std::FILE* f, std::string& line, bool& cut) {
    line.clear();
    cut = false;
    bool any = false;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        any = true;
        if (line.size() < STATE_LINE_KEPT_CHARS) line += char(c);
        else cut = true;
        if (c == '\n') break;
    }
    return any;
}

// At most STATE_QUOTE_CHARS of `text`, control bytes as \xHH, "..." where it goes on.
std::string quoted(const std::string& text, bool cut) {
    std::string q = "\"";
    for (size_t i = 0; i < text.size() && i < STATE_QUOTE_CHARS; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    q += "\"";
    if (cut || text.size() > STATE_QUOTE_CHARS) q += "...";
    return q;
}

}  // namespace

int open_card_file(const std::string& path, CardAccess access, std::vector<uint8_t>& bytes, std::string& error) {
    const bool update = access == CardAccess::Update;
    // Not blocking on a FIFO put in the card's place.
    const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool missing = fd < 0 && errno == ENOENT;
        const bool not_a_file = (fd >= 0 && !S_ISREG(st.st_mode)) || (fd < 0 && errno == EISDIR);
        error = "cannot open the card file " + path + (update && !missing && !not_a_file ? " for writing: " : ": ") +
                (not_a_file ? std::string("not a regular file") : std::strerror(errno)) +
                (missing ? "; make one with mkrom --chip -o " + path : "");
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // One card, one run: two runs writing it would leave it holding a mix of two images.
    if (::flock(fd, (update ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "the card file " + path + " is in use by another run"
                                     : "cannot lock the card file " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    bytes.assign(CARD_CHIP_BYTES + 1, 0);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the card file " + path + ": " + std::strerror(errno);
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    if (got != CARD_CHIP_BYTES) {
        error = "the card file " + path + " holds " + std::to_string(got > CARD_CHIP_BYTES ? got - 1 : got) +
                (got > CARD_CHIP_BYTES ? " or more" : "") + " bytes; a card file is exactly the chip's " +
                std::to_string(CARD_CHIP_BYTES) + " bytes";
        ::close(fd);
        return -1;
    }
    bytes.resize(CARD_CHIP_BYTES);
    return fd;
}

bool save_card_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return replace_file(path, bytes.data(), bytes.size(), error, "card file");
}

std::string card_state_path(const std::string& card_path) { return card_path + ".state"; }

bool load_card_state(const std::string& path, FlashNonVolatile& state, std::string& error) {
    std::FILE* f = open_sim_input("the card state file", path, error);
    if (!f) return false;
    // The line that set each key, 0 while none has.
    int sdp_line = 0, locks_line = 0, mode_line = 0;
    state.id_mode = false;  // a file from before the key: the chip was left in read mode
    int number = 0;
    std::string complaint;
    std::string text;
    bool cut = false;
    while (complaint.empty() && read_line(f, text, cut)) {
        ++number;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        const size_t equals = text.find('=');
        const std::string key = text.substr(0, equals), value = equals == std::string::npos ? "" : text.substr(equals + 1);
        int* set_on = nullptr;
        if (!cut && key == "sdp" && (value == "on" || value == "off")) {
            state.sdp_enabled = value == "on";
            set_on = &sdp_line;
        }
        for (const LockName& l : LOCK_NAMES)
            if (!cut && key == "boot-blocks-locked" && value == l.name) {
                state.boot_blocks_locked = l.blocks;
                set_on = &locks_line;
            }
        if (!cut && key == "mode" && (value == "read" || value == "id")) {
            state.id_mode = value == "id";
            set_on = &mode_line;
        }
        if (set_on == nullptr) {
            complaint = "line " + std::to_string(number) + " (" + quoted(text, cut) + ") cannot be used";
        } else if (*set_on != 0) {
            complaint = "line " + std::to_string(number) + " (" + quoted(text, cut) + ") sets " + key +
                        " again, after line " + std::to_string(*set_on);
        } else {
            *set_on = number;
        }
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) complaint = "cannot be read";
    else if (complaint.empty() && (sdp_line == 0 || locks_line == 0)) complaint = "lacks a line";
    if (complaint.empty()) return true;
    error = "the card state file " + path + ": " + complaint + "; " + STATE_ACCEPTS;
    return false;
}

bool save_card_state(const std::string& path, const FlashNonVolatile& state, std::string& error) {
    const char* locks = LOCK_NAMES[0].name;
    for (const LockName& l : LOCK_NAMES)
        if (l.blocks == state.boot_blocks_locked) locks = l.name;
    const std::string text = std::string("# the card's flash chip, what it keeps besides its array\nsdp=") +
                             (state.sdp_enabled ? "on" : "off") + "\nboot-blocks-locked=" + locks +
                             "\nmode=" + (state.id_mode ? "id" : "read") + "\n";
    return replace_file(path, text.data(), text.size(), error, "card state file");
}

PlainRom::PlainRom(std::vector<uint8_t> chip)
    : FlashCard(*find_chip_row("rom"), ChipFault{}, std::move(chip), FlashNonVolatile{false, 0}) {}

}  // namespace sim
