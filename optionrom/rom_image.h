// What an option-ROM file holds, read as a PC's POST and the write action read it: the
// 55 AA header and size byte, the byte sum, the chain of images that the PCI data
// structures ("PCIR") describe, and the identification strings near the start. Plain C++
// over a byte accessor, so that the DOS builds carry it too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "optionrom/header.h"
#include "optionrom/pci_data.h"

namespace optionrom {

// The most the write action loads: the 64 KB of the ROM window, a size byte of 128.
constexpr uint32_t ROM_LOADABLE_BYTES = 128 * ROM_UNIT_BYTES;
constexpr uint32_t ROM_PAGE_BYTES = 128;           // the flash chip's page

// A file's bytes, wherever they are held.
class RomBytes {
public:
    virtual uint32_t size() const = 0;
    virtual uint8_t at(uint32_t offset) const = 0;  // offset < size()

protected:
    ~RomBytes() = default;
};

struct RomImage {
    uint32_t offset = 0;          // in the file
    bool signature = false;       // 55 AA
    uint8_t size_units = 0;       // the size byte
    uint32_t length() const { return uint32_t(size_units) * ROM_UNIT_BYTES; }
    uint8_t sum = 0;              // of the image's bytes that the file holds, modulo 256
    bool complete = false;        // the file holds all `length()` bytes
    // The PCI data structure the word at 0x18 points to, within the image as the file holds it.
    PciDataState pci_state = PCI_DATA_NONE;
    uint32_t pci_offset = 0;      // in the file
    PciData pci{};                // for PCI_DATA_WHOLE
    bool has_pci() const { return pci_state == PCI_DATA_WHOLE; }
};

// The images of the file, the first at offset 0, each next one where the previous image's
// PCI data structure says it ends, until one is marked last, lacks the structure or its
// signature, the file ends, or ROM_MAX_IMAGES are found. Returns how many it put in `images`.
constexpr size_t ROM_MAX_IMAGES = 16;
size_t images_in(const RomBytes& file, RomImage (&images)[ROM_MAX_IMAGES]);

uint8_t byte_sum(const RomBytes& bytes, uint32_t offset, uint32_t count);

// Runs of at least ROM_MIN_STRING printable ASCII characters with a space among them (words,
// not code bytes that happen to be printable) in the image's first ROM_STRING_AREA bytes,
// where a video BIOS keeps its name, version and copyright, each given to `found` in
// turn, trimmed of the spaces around it. Returns how many there were.
constexpr uint32_t ROM_STRING_AREA = 1024;
constexpr size_t ROM_MIN_STRING = 8;
using StringFound = void (*)(const char* text, void* context);
size_t identification_strings(const RomBytes& file, const RomImage& image, StringFound found, void* context);

struct CodeName {
    uint32_t code;
    const char* name;
};
// The display controllers' class codes (base class 03h) and their names.
constexpr CodeName CLASS_NAMES[] = {
    {0x030000, "display controller, VGA-compatible"},
    {0x030001, "display controller, 8514-compatible"},
    {0x030100, "display controller, XGA"},
    {0x030200, "display controller, 3D"},
    {0x038000, "display controller, other"},
};

// "display controller, VGA-compatible", "x86 PC-AT (BIOS)": names of the codes.
const char* class_code_name(uint32_t class_code);
const char* code_type_name(uint8_t code_type);

// The 128-byte pages of the longer file; in how many bytes of page `page` two files
// differ, a byte one file lacks counting as different.
uint32_t page_count(const RomBytes& a, const RomBytes& b);
uint32_t bytes_differing_in_page(const RomBytes& a, const RomBytes& b, uint32_t page);

}  // namespace optionrom
