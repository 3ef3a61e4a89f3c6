// ROM files in host memory.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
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

bool RomFile::save(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) const {
    std::FILE* f = std::fopen(path, "wb");
    const bool written = f && std::fwrite(bytes_of(storage_), 1, size_, f) == size_;
    if ((f && std::fclose(f) != 0) || !written) {
        std::snprintf(error, sizeof error, "cannot write %s: %s", path, std::strerror(errno));
        return false;
    }
    return true;
}

uint8_t RomFile::at(uint32_t offset) const { return bytes_of(storage_)[offset]; }
void RomFile::set(uint32_t offset, uint8_t value) { bytes_of(storage_)[offset] = value; }

}  // namespace romtool
