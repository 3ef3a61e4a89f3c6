// Option-ROM headers, PCI data structures, sums, strings and page differences.
#include "optionrom/rom_image.h"

#include <string.h>

namespace optionrom {

namespace {

// The image header's pointer to its PCI data structure.
constexpr uint32_t ROM_PCI_POINTER = PCI_DATA_POINTER;

// Reads option-ROM files through RomBytes and keeps no state between calls. images_in walks the
// chain of images, filling each RomImage from its header, byte sum and PCI data; such a RomImage
// then bounds the search in identification_strings. The page functions compare two files byte by
// byte and need no header.
constexpr CodeName CODE_TYPE_NAMES[] = {
    {0x00, "x86 PC-AT (BIOS)"},
    {0x01, "Open Firmware"},
    {0x02, "PA-RISC"},
    {0x03, "EFI"},
};

uint16_t word_at(const RomBytes& f, uint32_t at) { return uint16_t(f.at(at) | f.at(at + 1) << 8); }

// The structure of the image at `image`, `length` bytes long, as far as the file holds it.
void pci_data_of(const RomBytes& file, uint32_t image, uint32_t length, RomImage& into) {
    // Clamped to the file, so a truncated image is not read past the file's end. With a size byte
    // of 0 the next test returns and the state stays PCI_DATA_NONE.
    const uint32_t end = image + length < file.size() ? image + length : file.size();
    if (image + ROM_PCI_POINTER + 2 > end) return;
    const uint32_t at = image + word_at(file, image + ROM_PCI_POINTER);
    // A pointer past the end leaves 0 bytes available, which the parser reports as PCI_DATA_NONE.
    const uint32_t available = at < end ? end - at : 0;
    uint8_t bytes[PCI_DATA_MIN_BYTES] = {};
    for (uint32_t i = 0; i < PCI_DATA_MIN_BYTES && i < available; ++i) bytes[i] = file.at(at + i);
    into.pci_state = pci_data_parse(bytes, available, into.pci);
    into.pci_offset = at;
}

template <size_t N>
const char* name_in(const CodeName (&names)[N], uint32_t code) {
    for (const CodeName& c : names)
        if (c.code == code) return c.name;
    return nullptr;
}

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool printable(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

uint8_t byte_sum(const RomBytes& bytes, uint32_t offset, uint32_t count) {
    uint8_t sum = 0;
    for (uint32_t i = offset; i < offset + count && i < bytes.size(); ++i) sum = uint8_t(sum + bytes.at(i));
    return sum;
}

size_t images_in(const RomBytes& file, RomImage (&images)[ROM_MAX_IMAGES]) {
    size_t count = 0;
    for (uint32_t offset = 0; offset + ROM_HEADER_BYTES <= file.size() && count < ROM_MAX_IMAGES;) {
        RomImage& image = images[count++];
        image = RomImage{};
        image.offset = offset;
        image.signature = file.at(offset) == ROM_SIGNATURE_0 && file.at(offset + 1) == ROM_SIGNATURE_1;
        image.size_units = file.at(offset + ROM_SIZE_BYTE_OFFSET);
        image.complete = offset + image.length() <= file.size();
        image.sum = byte_sum(file, offset, image.length());
        pci_data_of(file, offset, image.length(), image);
        // The image that ends the chain is already counted, even one without 55 AA. A PCI length
        // of 0 must stop the walk too: the offset would not advance, and the same image would fill
        // the array.
        if (!image.signature || !image.has_pci() || image.pci.last_image || image.pci.image_units == 0) break;
        // The step comes from the PCI length, not the size byte: 64 units move the offset on by
        // 32,768.
        offset += uint32_t(image.pci.image_units) * ROM_UNIT_BYTES;
    }
    return count;
}

size_t identification_strings(const RomBytes& file, const RomImage& image, StringFound found, void* context) {
    const uint32_t end = smaller(file.size(), image.offset + smaller(image.length(), ROM_STRING_AREA));
    char run[ROM_STRING_AREA + 1];
    size_t count = 0;
    uint32_t length = 0;
    // Runs one step past the last byte, so that a string reaching the end is closed and reported
    // too.
    for (uint32_t i = image.offset + ROM_HEADER_BYTES; i <= end; ++i) {
        if (i < end && printable(file.at(i))) {
            run[length++] = char(file.at(i));
            continue;
        }
        uint32_t first = 0, last = length;
        while (first < last && run[first] == ' ') ++first;
        while (last > first && run[last - 1] == ' ') --last;
        run[last] = '\0';
        if (last - first >= ROM_MIN_STRING && strchr(run + first, ' ') != nullptr) {
            // The text lies in the local buffer, which the next string overwrites, so the callback
            // must copy what it keeps.
            found(run + first, context);
            ++count;
        }
        length = 0;
    }
    return count;
}

const char* class_code_name(uint32_t class_code) {
    const char* name = name_in(CLASS_NAMES, class_code);
    return name ? name : (class_code >> 16) == 0x03 ? "display controller" : "not a display controller";
}

const char* code_type_name(uint8_t code_type) {
    const char* name = name_in(CODE_TYPE_NAMES, code_type);
    return name ? name : "unknown";
}

uint32_t page_count(const RomBytes& a, const RomBytes& b) {
    const uint32_t longest = a.size() > b.size() ? a.size() : b.size();
    // Rounds up: 129 bytes make 2 pages.
    return (longest + ROM_PAGE_BYTES - 1) / ROM_PAGE_BYTES;
}

uint32_t bytes_differing_in_page(const RomBytes& a, const RomBytes& b, uint32_t page) {
    uint32_t count = 0;
    const uint32_t start = page * ROM_PAGE_BYTES;
    for (uint32_t i = start; i < start + ROM_PAGE_BYTES; ++i) {
        // Past the end of both files nothing counts, so files of 100 and 120 bytes that agree in
        // the first 100 differ in 20.
        const bool in_a = i < a.size(), in_b = i < b.size();
        if (in_a != in_b || (in_a && a.at(i) != b.at(i))) ++count;
    }
    return count;
}

}  // namespace optionrom
