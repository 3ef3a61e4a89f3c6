// ROM files in a DOS memory block: a file as long as a chip does not fit the data segment.
#include <stdio.h>
#include <string.h>

#include "dosrt/dos_services.h"
#include "pc/pc.h"
#include "tools/romtool/rom_file.h"

namespace romtool {

namespace {

using namespace dosrt;

constexpr size_t DOS_PATH_BYTES = 128;  // a drive, a 64-character path and an 8.3 name fit

uint16_t segment_of(uintptr_t storage) { return uint16_t(storage); }

pc::FarPtr byte_at(uintptr_t storage, uint32_t offset) {
    return pc::far_block_at(pc::far_ptr(segment_of(storage), 0), offset);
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
    const bool whole = dos_read_far(handle, block, uint32_t(length)) == length;
    dos_close(handle);
    if (!whole) {
        release();
        snprintf(error, sizeof error, "cannot read %s", path);
        return false;
    }
    size_ = uint32_t(length);
    return true;
}

// Through NAME.$$$ beside the file, created only if absent, and put in the file's place once
// complete and closed. DOS's rename does not replace a file: the old one is deleted just
// before it, so a full disk or a failed write leaves the old image as it was.
bool RomFile::save(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) const {
    constexpr char EXTENSION[] = ".$$$";
    char temporary[DOS_PATH_BYTES + sizeof EXTENSION];
    if (strlen(path) >= DOS_PATH_BYTES) {
        snprintf(error, sizeof error, "cannot write %s: the name is too long", path);
        return false;
    }
    strcpy(temporary, path);
    char* extension = strrchr(temporary, '.');
    const char* last_part = strrchr(temporary, '\\');
    if (extension == nullptr || (last_part != nullptr && extension < last_part)) extension = temporary + strlen(temporary);
    strcpy(extension, EXTENSION);
    const int16_t handle = dos_create_new(temporary);
    if (handle < 0) {
        snprintf(error, sizeof error, "cannot write %s: cannot create %s: %s", path, temporary, dos_error_text(handle));
        return false;
    }
    const bool written = dos_write_far(handle, byte_at(storage_, 0), size_) == int32_t(size_);
    if (dos_close(handle) < 0 || !written) {
        dos_delete(temporary);
        snprintf(error, sizeof error, "cannot write %s: the disk took less than the file", path);
        return false;
    }
    if (dos_rename(temporary, path) == 0) return true;
    if (dos_delete(path) != 0) {
        dos_delete(temporary);
        snprintf(error, sizeof error, "cannot write %s: it cannot be replaced", path);
        return false;
    }
    if (dos_rename(temporary, path) != 0) {
        snprintf(error, sizeof error, "cannot write %s: the new image is in %s", path, temporary);
        return false;
    }
    return true;
}

uint8_t RomFile::at(uint32_t offset) const { return pc::peek8(byte_at(storage_, offset)); }
void RomFile::set(uint32_t offset, uint8_t value) { pc::poke8(byte_at(storage_, offset), value); }

}  // namespace romtool
