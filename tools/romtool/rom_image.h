// What an option-ROM file holds, read as a PC's POST and the write action read it: the
// 55 AA header and size byte, the byte sum, the chain of images that the PCI data
// structures ("PCIR") describe, and the identification strings near the start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace romtool {

constexpr uint32_t ROM_UNIT_BYTES = 512;
constexpr uint32_t ROM_HEADER_BYTES = 3;           // 55 AA and the size byte
constexpr uint32_t ROM_LOADABLE_BYTES = 97 * 512;  // the most the write action loads (49,664)
constexpr uint32_t ROM_PAGE_BYTES = 128;           // the flash chip's page

// The PCI data structure an image points to with the word at offset 0x18.
struct PciData {
    uint32_t offset = 0;          // in the file
    uint16_t vendor = 0, device = 0;
    uint16_t structure_length = 0;
    uint8_t structure_revision = 0;
    uint32_t class_code = 0;      // base class, sub-class, programming interface
    uint16_t image_units = 0;     // image length in 512-byte units
    uint16_t code_revision = 0;
    uint8_t code_type = 0;
    bool last_image = false;
};

struct RomImage {
    uint32_t offset = 0;          // in the file
    bool signature = false;       // 55 AA
    uint8_t size_units = 0;       // the size byte
    uint32_t length() const { return uint32_t(size_units) * ROM_UNIT_BYTES; }
    uint8_t sum = 0;              // of the image's bytes that the file holds, modulo 256
    bool complete = false;        // the file holds all `length()` bytes
    std::optional<PciData> pci;   // none when the pointer or the "PCIR" signature is missing
};

// The images of the file, the first at offset 0, each next one where the previous image's
// PCI data structure says it ends, until one is marked last, lacks the structure or its
// signature, or the file ends.
std::vector<RomImage> images_in(const std::vector<uint8_t>& file);

uint8_t byte_sum(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t count);

// Runs of at least ROM_MIN_STRING printable ASCII characters with a space among them (words,
// not code bytes that happen to be printable) in the image's first ROM_STRING_AREA bytes,
// where a video BIOS keeps its name, version and copyright.
constexpr uint32_t ROM_STRING_AREA = 1024;
constexpr size_t ROM_MIN_STRING = 8;
std::vector<std::string> identification_strings(const std::vector<uint8_t>& file, const RomImage& image);

// "display controller, VGA-compatible", "x86 PC-AT (BIOS)": names of the codes.
std::string class_code_name(uint32_t class_code);
std::string code_type_name(uint8_t code_type);

// The 128-byte pages, by index, in which two files differ; a page one file lacks differs.
std::vector<uint32_t> differing_pages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace romtool
