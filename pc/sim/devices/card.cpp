// Card files, their state files and the plain ROM.
#include "pc/sim/devices/card.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/sim/devices/card_state.h"
#include "pc/sim/host/host_files.h"

namespace sim {

namespace {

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
    CardStateReader reader;
    char chunk[4096];
    // Read no further than the first line it cannot use.
    for (size_t n; reader.complaint()[0] == '\0' && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        reader.take(chunk, n);
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (!read_error && reader.finish(state)) return true;
    error = "the card state file " + path + ": " + (read_error ? "cannot be read" : reader.complaint()) + "; " +
            CARD_STATE_ACCEPTS;
    return false;
}

bool save_card_state(const std::string& path, const FlashNonVolatile& state, std::string& error) {
    char text[CARD_STATE_TEXT_BYTES];
    return replace_file(path, text, format_card_state(state, text), error, "card state file");
}

PlainRom::PlainRom(std::vector<uint8_t> chip)
    : FlashCard(*find_chip_row("rom"), ChipFault{}, std::move(chip), FlashNonVolatile{false, 0}) {}

}  // namespace sim
