// Option-ROM headers, PCI data structures, sums, strings and page differences.
#include "tools/romtool/rom_image.h"

#include <algorithm>

namespace romtool {

namespace {

// The PCI firmware's layout: the image header's pointer to the data structure, and the
// structure's fields from its "PCIR" signature on.
constexpr uint32_t ROM_PCI_POINTER = 0x18;
constexpr uint32_t PCIR_VENDOR = 4;
constexpr uint32_t PCIR_DEVICE = 6;
constexpr uint32_t PCIR_LENGTH = 0x0A;
constexpr uint32_t PCIR_REVISION = 0x0C;
constexpr uint32_t PCIR_CLASS_CODE = 0x0D;  // three bytes: interface, sub-class, base class
constexpr uint32_t PCIR_IMAGE_LENGTH = 0x10;
constexpr uint32_t PCIR_CODE_REVISION = 0x12;
constexpr uint32_t PCIR_CODE_TYPE = 0x14;
constexpr uint32_t PCIR_INDICATOR = 0x15;
constexpr uint32_t PCIR_MIN_BYTES = 0x18;
constexpr uint8_t PCIR_LAST_IMAGE = 0x80;

struct CodeName {
    uint32_t code;
    const char* name;
};
constexpr CodeName CLASS_NAMES[] = {
    {0x030000, "display controller, VGA-compatible"},
    {0x030001, "display controller, 8514-compatible"},
    {0x030100, "display controller, XGA"},
    {0x030200, "display controller, 3D"},
    {0x038000, "display controller, other"},
};
constexpr CodeName CODE_TYPE_NAMES[] = {
    {0x00, "x86 PC-AT (BIOS)"},
    {0x01, "Open Firmware"},
    {0x02, "PA-RISC"},
    {0x03, "EFI"},
};

uint16_t word_at(const std::vector<uint8_t>& f, uint32_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

std::optional<PciData> pci_data_of(const std::vector<uint8_t>& file, uint32_t image) {
    if (image + ROM_PCI_POINTER + 2 > file.size()) return std::nullopt;
    const uint32_t at = image + word_at(file, image + ROM_PCI_POINTER);
    if (at + PCIR_MIN_BYTES > file.size() || !std::equal(file.begin() + at, file.begin() + at + 4, "PCIR"))
        return std::nullopt;
    PciData p;
    p.offset = at;
    p.vendor = word_at(file, at + PCIR_VENDOR);
    p.device = word_at(file, at + PCIR_DEVICE);
    p.structure_length = word_at(file, at + PCIR_LENGTH);
    p.structure_revision = file[at + PCIR_REVISION];
    p.class_code = uint32_t(file[at + PCIR_CLASS_CODE + 2]) << 16 | uint32_t(file[at + PCIR_CLASS_CODE + 1]) << 8 |
                   file[at + PCIR_CLASS_CODE];
    p.image_units = word_at(file, at + PCIR_IMAGE_LENGTH);
    p.code_revision = word_at(file, at + PCIR_CODE_REVISION);
    p.code_type = file[at + PCIR_CODE_TYPE];
    p.last_image = (file[at + PCIR_INDICATOR] & PCIR_LAST_IMAGE) != 0;
    return p;
}

const char* name_in(const CodeName* first, const CodeName* last, uint32_t code) {
    const CodeName* found = std::find_if(first, last, [code](const CodeName& c) { return c.code == code; });
    return found == last ? nullptr : found->name;
}

}  // namespace

uint8_t byte_sum(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = offset; i < offset + count && i < bytes.size(); ++i) sum = uint8_t(sum + bytes[i]);
    return sum;
}

std::vector<RomImage> images_in(const std::vector<uint8_t>& file) {
    std::vector<RomImage> images;
    for (uint32_t offset = 0; offset + ROM_HEADER_BYTES <= file.size();) {
        RomImage image;
        image.offset = offset;
        image.signature = file[offset] == 0x55 && file[offset + 1] == 0xAA;
        image.size_units = file[offset + 2];
        image.complete = offset + image.length() <= file.size();
        image.sum = byte_sum(file, offset, image.length());
        image.pci = pci_data_of(file, offset);
        images.push_back(image);
        if (!image.signature || !image.pci || image.pci->last_image || image.pci->image_units == 0) break;
        offset += uint32_t(image.pci->image_units) * ROM_UNIT_BYTES;
    }
    return images;
}

std::vector<std::string> identification_strings(const std::vector<uint8_t>& file, const RomImage& image) {
    std::vector<std::string> strings;
    const uint32_t end = std::min<uint32_t>(uint32_t(file.size()), image.offset + std::min(image.length(), ROM_STRING_AREA));
    std::string run;
    for (uint32_t i = image.offset + ROM_HEADER_BYTES; i <= end; ++i) {
        const bool printable = i < end && file[i] >= 0x20 && file[i] < 0x7F;
        if (printable) {
            run += char(file[i]);
            continue;
        }
        const size_t first = run.find_first_not_of(' '), last = run.find_last_not_of(' ');
        if (first != std::string::npos && last - first + 1 >= ROM_MIN_STRING) {
            const std::string text = run.substr(first, last - first + 1);
            if (text.find(' ') != std::string::npos) strings.push_back(text);
        }
        run.clear();
    }
    return strings;
}

std::string class_code_name(uint32_t class_code) {
    const char* name = name_in(std::begin(CLASS_NAMES), std::end(CLASS_NAMES), class_code);
    return name ? name : (class_code >> 16) == 0x03 ? "display controller" : "not a display controller";
}

std::string code_type_name(uint8_t code_type) {
    const char* name = name_in(std::begin(CODE_TYPE_NAMES), std::end(CODE_TYPE_NAMES), code_type);
    return name ? name : "unknown";
}

std::vector<uint32_t> differing_pages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint32_t> pages;
    const size_t longest = std::max(a.size(), b.size());
    for (size_t start = 0; start < longest; start += ROM_PAGE_BYTES) {
        const size_t end_a = std::min(a.size(), start + ROM_PAGE_BYTES);
        const size_t end_b = std::min(b.size(), start + ROM_PAGE_BYTES);
        const bool same = start < end_a && end_a - start == (end_b > start ? end_b - start : 0) &&
                          std::equal(a.begin() + start, a.begin() + end_a, b.begin() + start);
        if (!same) pages.push_back(uint32_t(start / ROM_PAGE_BYTES));
    }
    return pages;
}

}  // namespace romtool
