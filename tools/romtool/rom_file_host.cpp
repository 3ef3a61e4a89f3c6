// ROM files in host memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/romtool/rom_file.h"

namespace romtool {

namespace {

uint8_t* bytes_of(uintptr_t storage) { return reinterpret_cast<uint8_t*>(storage); }

}  // namespace

RomFile::~RomFile() { release(); }

void RomFile::release() {
    std::free(bytes_of(storage_));
    storage_ = 0;
    size_ = 0;
}

bool RomFile::load(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) {
    release();
    // Only a regular file: opening a FIFO would wait for a writer, a device read forever.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        std::snprintf(error, sizeof error, "cannot open %s: not a regular file", path);
        return false;
    }
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        std::snprintf(error, sizeof error, "cannot open %s: %s", path, std::strerror(errno));
        return false;
    }
    // One byte past the longest taken tells a file that is too long.
    auto* bytes = static_cast<uint8_t*>(std::malloc(ROM_FILE_MAX_BYTES + 1));
    const size_t n = bytes ? std::fread(bytes, 1, ROM_FILE_MAX_BYTES + 1, f) : 0;
    const bool failed = !bytes || std::ferror(f);
    std::fclose(f);
    storage_ = reinterpret_cast<uintptr_t>(bytes);
    if (failed) {
        release();
        std::snprintf(error, sizeof error, "cannot read %s", path);
        return false;
    }
    if (n > ROM_FILE_MAX_BYTES) {
        release();
        std::snprintf(error, sizeof error, "%s is longer than %u bytes: not a ROM file", path, ROM_FILE_MAX_BYTES);
        return false;
    }
    size_ = uint32_t(n);
    return true;
}

// Through a temporary beside the file (the file a symlink names, so the link stays), renamed
// over it once complete: a full disk or a kill leaves the old image as it was.
bool RomFile::save(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) const {
    char* real = ::realpath(path, nullptr);
    const std::string target = real ? real : path;
    std::free(real);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        std::snprintf(error, sizeof error, "cannot write %s: %s", path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    size_t done = 0;
    while (done < size_) {
        const ssize_t n = ::write(fd, bytes_of(storage_) + done, size_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += size_t(n);
    }
    int failure = done == size_ ? 0 : errno;
    if (::fsync(fd) != 0 && failure == 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        std::snprintf(error, sizeof error, "cannot write %s: %s", path, std::strerror(failure));
        return false;
    }
    return true;
}

uint8_t RomFile::at(uint32_t offset) const { return bytes_of(storage_)[offset]; }
void RomFile::set(uint32_t offset, uint8_t value) { bytes_of(storage_)[offset] = value; }

}  // namespace romtool
