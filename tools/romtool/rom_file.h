// A ROM file read whole into memory, changed in place and written back: in a host buffer
// on Linux, in a DOS memory block in the DOS build (rom_file_host.cpp, rom_file_dos.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "optionrom/rom_image.h"

namespace romtool {

// romtool is a program over the option-ROM format library.
using namespace optionrom;

// The longest file romtool takes: a whole 128 KB chip and then some.
constexpr uint32_t ROM_FILE_MAX_BYTES = 262'144;
constexpr size_t ROM_FILE_ERROR_BYTES = 160;

class RomFile final : public RomBytes {
public:
    RomFile() = default;
    ~RomFile();
    RomFile(const RomFile&) = delete;
    RomFile& operator=(const RomFile&) = delete;

    // The file at `path`, whole; false with a message naming the file in `error`.
    bool load(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]);
    // All of it back to `path`; false with a message in `error`.
    bool save(const char* path, char (&error)[ROM_FILE_ERROR_BYTES]) const;

    uint32_t size() const override { return size_; }
    uint8_t at(uint32_t offset) const override;
    void set(uint32_t offset, uint8_t value);

private:
    void release();

    uint32_t size_ = 0;
    uintptr_t storage_ = 0;  // the platform's hold on the bytes: a buffer, a block's segment
};

}  // namespace romtool
