// ROM files in a DOS memory block: a file as long as a chip does not fit the data segment.
#include <stdio.h>

#include "dosrt/dos_services.h"
#include "pc/pc.h"
#include "tools/romtool/rom_file.h"

namespace romtool {

namespace {

using namespace dosrt;

constexpr uint32_t PARAGRAPH_BYTES = 16;
constexpr uint16_t CHUNK_BYTES = 512;

uint16_t segment_of(uintptr_t storage) { return uint16_t(storage); }

// Byte `offset` of the block: segment and offset moved on together, as the block is larger
// than a segment.
pc::FarPtr byte_at(uintptr_t storage, uint32_t offset) {
    return pc::far_ptr(uint16_t(segment_of(storage) + offset / PARAGRAPH_BYTES), uint16_t(offset % PARAGRAPH_BYTES));
}

const char* dos_error_text(int32_t negated) {
    switch (-negated) {
    case 2: return "No such file or directory";
    case 3: return "No such path";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    default: return "DOS error";
    }
}

}  // namespace

RomFile::~RomFile() { release(); }

void RomFile::release() {
    if (storage_ != 0) pc::far_free(pc::far_ptr(segment_of(storage_), 0));
    storage_ = 0;
    size_ = 0;
}

bool RomFile::load(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) {
    release();
    const int16_t handle = dos_open(path, DosAccess::Read);
    if (handle < 0) {
        snprintf(error, sizeof error, "cannot open %s: %s", path, dos_error_text(handle));
        return false;
    }
    const int32_t length = dos_seek(handle, 0, DosSeek::FromEnd);
    if (length < 0 || dos_seek(handle, 0, DosSeek::FromStart) != 0) {
        dos_close(handle);
        snprintf(error, sizeof error, "cannot read %s", path);
        return false;
    }
    if (uint32_t(length) > ROM_FILE_MAX_BYTES) {
        dos_close(handle);
        snprintf(error, sizeof error, "%s is longer than %u bytes: not a ROM file", path, unsigned(ROM_FILE_MAX_BYTES));
        return false;
    }
    const pc::FarPtr block = pc::far_alloc(length > 0 ? uint32_t(length) : 1);
    if (pc::is_null(block)) {
        dos_close(handle);
        snprintf(error, sizeof error, "no DOS memory for the %ld bytes of %s", long(length), path);
        return false;
    }
    storage_ = block.seg;
    uint8_t chunk[CHUNK_BYTES];
    uint32_t done = 0;
    while (done < uint32_t(length)) {
        const uint32_t left = uint32_t(length) - done;
        const int32_t n = dos_read(handle, chunk, uint16_t(left < CHUNK_BYTES ? left : CHUNK_BYTES));
        if (n <= 0) break;
        pc::far_write(byte_at(storage_, done), chunk, uint16_t(n));
        done += uint32_t(n);
    }
    dos_close(handle);
    if (done != uint32_t(length)) {
        release();
        snprintf(error, sizeof error, "cannot read %s", path);
        return false;
    }
    size_ = done;
    return true;
}

bool RomFile::save(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) const {
    const int16_t handle = dos_create(path);
    if (handle < 0) {
        snprintf(error, sizeof error, "cannot write %s: %s", path, dos_error_text(handle));
        return false;
    }
    uint8_t chunk[CHUNK_BYTES];
    bool written = true;
    for (uint32_t done = 0; written && done < size_;) {
        const uint16_t n = uint16_t(size_ - done < CHUNK_BYTES ? size_ - done : CHUNK_BYTES);
        pc::far_read(chunk, byte_at(storage_, done), n);
        written = dos_write(handle, chunk, n) == n;
        done += n;
    }
    if (dos_close(handle) < 0 || !written) {
        snprintf(error, sizeof error, "cannot write %s: the disk took less than the file", path);
        return false;
    }
    return true;
}

uint8_t RomFile::at(uint32_t offset) const { return pc::peek8(byte_at(storage_, offset)); }
void RomFile::set(uint32_t offset, uint8_t value) { pc::poke8(byte_at(storage_, offset), value); }

}  // namespace romtool
