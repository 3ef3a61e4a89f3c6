// Option-ROM headers, PCI data structures, EFI and Plug and Play headers, sums, strings and
// page differences.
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

constexpr CodeName EFI_SUBSYSTEM_NAMES[] = {
    {10, "application"},
    {11, "boot service driver"},
    {12, "runtime driver"},
};

// The PE/COFF machine types.
constexpr CodeName EFI_MACHINE_NAMES[] = {
    {0x014C, "IA-32"},  {0x0200, "Itanium"},     {0x0EBC, "EFI byte code"}, {0x8664, "x64"},
    {0x01C2, "ARM"},    {0xAA64, "AArch64"},     {0x5032, "RISC-V 32"},     {0x5064, "RISC-V 64"},
    {0x6264, "LoongArch64"},
};

constexpr CodeName EFI_COMPRESSION_NAMES[] = {
    {0, "none"},
    {1, "EFI compression"},
};

uint16_t word_at(const RomBytes& f, uint32_t at) { return uint16_t(f.at(at) | f.at(at + 1) << 8); }
uint32_t dword_at(const RomBytes& f, uint32_t at) { return word_at(f, at) | uint32_t(word_at(f, at + 2)) << 16; }

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The end of the image in the file, as far as the file holds it.
uint32_t end_of(const RomBytes& file, const RomImage& image) { return smaller(image.offset + image.length(), file.size()); }

// The structure of the image, as far as its length and the file hold it.
void pci_data_of(const RomBytes& file, RomImage& into) {
    into.pci_state = PCI_DATA_NONE;
    const uint32_t end = end_of(file, into);
    if (into.offset + ROM_PCI_POINTER + 2 > end) return;
    into.pci_pointer = word_at(file, into.offset + ROM_PCI_POINTER);
    const uint32_t at = into.offset + into.pci_pointer;
    const uint32_t available = at < end ? end - at : 0;
    uint8_t bytes[PCI_DATA_3_BYTES] = {};
    for (uint32_t i = 0; i < PCI_DATA_3_BYTES && i < available; ++i) bytes[i] = file.at(at + i);
    into.pci_state = pci_data_parse(bytes, available, into.pci);
    into.pci_offset = at;
}

void efi_header_of(const RomBytes& file, uint32_t offset, EfiHeader& h) {
    h = EfiHeader{};
    if (offset + EFI_HEADER_BYTES > file.size()) return;
    h.init_units = word_at(file, offset + EFI_INIT_SIZE);
    h.signature = dword_at(file, offset + EFI_SIGNATURE_OFFSET);
    h.subsystem = word_at(file, offset + EFI_SUBSYSTEM);
    h.machine_type = word_at(file, offset + EFI_MACHINE_TYPE);
    h.compression = word_at(file, offset + EFI_COMPRESSION);
    h.image_offset = word_at(file, offset + EFI_IMAGE_OFFSET);
}

template <size_t N>
const char* name_in(const CodeName (&names)[N], uint32_t code) {
    for (const CodeName& c : names)
        if (c.code == code) return c.name;
    return nullptr;
}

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
        // An EFI image's size is a word: look for its PCI data within that length when its
        // header says EFI, and take the length its PCI data's code type says.
        EfiHeader efi;
        efi_header_of(file, offset, efi);
        const bool efi_signature = efi.signature == EFI_SIGNATURE;
        image.units = efi_signature ? efi.init_units : image.size_units;
        pci_data_of(file, image);
        image.efi = image.has_pci() && image.pci.code_type == PCI_CODE_TYPE_EFI;
        if (image.efi) image.efi_header = efi;
        if (image.efi != efi_signature) {
            image.units = image.efi ? efi.init_units : image.size_units;
            pci_data_of(file, image);
        }
        image.complete = offset + image.length() <= file.size();
        image.sum = byte_sum(file, offset, image.length());
        if (!image.signature || !image.has_pci() || image.pci.last_image || image.pci.image_units == 0) break;
        offset = image.next_offset();
    }
    return count;
}

bool pnp_header_of(const RomBytes& file, const RomImage& image, PnpHeader& h) {
    h = PnpHeader{};
    const uint32_t end = end_of(file, image);
    if (image.offset + PNP_HEADER_POINTER + 2 > end) return false;
    const uint32_t at = image.offset + word_at(file, image.offset + PNP_HEADER_POINTER);
    if (at + PNP_HEADER_BYTES > end || file.at(at) != '$' || file.at(at + 1) != 'P' || file.at(at + 2) != 'n' ||
        file.at(at + 3) != 'P')
        return false;
    h.offset = at;
    h.revision = file.at(at + 0x04);
    h.length_units = file.at(at + 0x05);
    h.next_header = word_at(file, at + 0x06);
    const uint32_t bytes = uint32_t(h.length_units) * PNP_LENGTH_UNIT;
    h.whole = at + bytes <= end;
    h.sum = byte_sum(file, at, smaller(bytes, end - at));
    h.device_id = uint32_t(file.at(at + 0x0A)) << 24 | uint32_t(file.at(at + 0x0B)) << 16 |
                  uint32_t(file.at(at + 0x0C)) << 8 | file.at(at + 0x0D);
    h.manufacturer = word_at(file, at + 0x0E);
    h.product = word_at(file, at + 0x10);
    h.device_type = uint32_t(file.at(at + 0x12)) << 16 | uint32_t(file.at(at + 0x13)) << 8 | file.at(at + 0x14);
    h.indicators = file.at(at + 0x15);
    h.boot_connection = word_at(file, at + 0x16);
    h.disconnect = word_at(file, at + 0x18);
    h.bootstrap_entry = word_at(file, at + 0x1A);
    h.static_resources = word_at(file, at + 0x1E);
    return true;
}

void eisa_id_text(uint32_t id, char (&text)[8]) {
    // Three letters of five bits each ('A' is 1), then the product number in hexadecimal.
    const char* const digits = "0123456789ABCDEF";
    text[0] = char('@' + ((id >> 26) & 0x1F));
    text[1] = char('@' + ((id >> 21) & 0x1F));
    text[2] = char('@' + ((id >> 16) & 0x1F));
    for (int i = 0; i < 4; ++i) text[3 + i] = digits[(id >> (12 - 4 * i)) & 0xF];
    text[7] = '\0';
}

void image_string(const RomBytes& file, const RomImage& image, uint16_t pointer, char* text, size_t room) {
    const uint32_t end = end_of(file, image);
    size_t n = 0;
    for (uint32_t at = image.offset + pointer; at < end && n + 1 < room && file.at(at) != 0; ++at)
        text[n++] = printable(file.at(at)) ? char(file.at(at)) : '?';
    text[n] = '\0';
}

size_t pci_device_list(const RomBytes& file, const RomImage& image, uint16_t* ids, size_t room) {
    if (!image.has_pci() || !image.pci.revision_3() || image.pci.device_list_pointer == 0) return 0;
    const uint32_t end = end_of(file, image);
    size_t count = 0;
    for (uint32_t at = image.pci_offset + image.pci.device_list_pointer; at + 2 <= end; at += 2) {
        const uint16_t id = word_at(file, at);
        if (id == 0) break;
        if (count < room) ids[count] = id;
        ++count;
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

const char* efi_subsystem_name(uint16_t subsystem) {
    const char* name = name_in(EFI_SUBSYSTEM_NAMES, subsystem);
    return name ? name : "unknown";
}

const char* efi_machine_name(uint16_t machine_type) {
    const char* name = name_in(EFI_MACHINE_NAMES, machine_type);
    return name ? name : "unknown";
}

const char* efi_compression_name(uint16_t compression) {
    const char* name = name_in(EFI_COMPRESSION_NAMES, compression);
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
