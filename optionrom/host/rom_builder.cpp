// Option-ROM images.
#include "optionrom/host/rom_builder.h"

#include <algorithm>

#include "optionrom/clobbering_return.h"
#include "optionrom/header.h"
#include "optionrom/pci_data.h"
#include "optionrom/rom_image.h"

namespace rombuild {

namespace {

constexpr uint32_t IDENTIFICATION_OFFSET = 0x20;
constexpr uint32_t BANNER_OFFSET = 0x60;
constexpr uint32_t ROUTINE_OFFSET = 0xA0;
constexpr uint32_t MINIMUM_IMAGE = 0x100;  // header, strings and routine
constexpr uint32_t PCI_DATA_OFFSET = 0x100; // after them, on a double-word boundary

// Real-mode code the CPU runs at C000:0003+: writes the banner (grey on black) at the
// top left of the colour text screen and returns far with every register it used restored.
// The displacements inside are fixed by this layout: the banner's offset is patched in.
constexpr uint8_t BANNER_ROUTINE[] = {
    0x1E,              // push ds
    0x06,              // push es
    0x56,              // push si
    0x57,              // push di
    0x50,              // push ax
    0xB8, 0x00, 0xB8,  // mov ax, 0B800h
    0x8E, 0xC0,        // mov es, ax
    0x0E,              // push cs
    0x1F,              // pop ds
    0xBE, 0x00, 0x00,  // mov si, banner        (patched)
    0x31, 0xFF,        // xor di, di
    0xB4, 0x07,        // mov ah, 07h
    0xFC,              // cld
    0xAC,              // next: lodsb
    0x84, 0xC0,        //       test al, al
    0x74, 0x03,        //       jz done
    0xAB,              //       stosw
    0xEB, 0xF8,        //       jmp next
    0x58,              // done: pop ax
    0x5F,              // pop di
    0x5E,              // pop si
    0x07,              // pop es
    0x1F,              // pop ds
    0xCB,              // retf
};
constexpr uint32_t BANNER_OPERAND = 13;  // offset of the mov si immediate in the routine

// In place of the routine's retf, for RomLayout::clobbers: CLOBBERING_RETURN.
static_assert(ROUTINE_OFFSET + sizeof BANNER_ROUTINE - 1 + sizeof CLOBBERING_RETURN <= MINIMUM_IMAGE);

void put_string(std::vector<uint8_t>& image, uint32_t offset, const std::string& text, uint32_t room) {
    const size_t n = std::min<size_t>(text.size(), room - 1);
    std::copy_n(text.begin(), n, image.begin() + offset);
    image[offset + n] = 0;
}

void put_word(std::vector<uint8_t>& image, uint32_t offset, uint16_t value) {
    image[offset] = uint8_t(value);
    image[offset + 1] = uint8_t(value >> 8);
}

// The PCI firmware's structure, revision 0, for a VGA-compatible display controller.
void put_pci_data(std::vector<uint8_t>& image, const RomLayout& layout) {
    const uint32_t at = PCI_DATA_OFFSET;
    std::fill_n(image.begin() + at, PCI_DATA_MIN_BYTES, 0);
    std::copy_n(PCIR_SIGNATURE, PCIR_SIGNATURE_BYTES, image.begin() + at);
    put_word(image, at + PCIR_VENDOR, layout.pci_vendor);
    put_word(image, at + PCIR_DEVICE, layout.pci_device);
    put_word(image, at + PCIR_LENGTH, PCI_DATA_MIN_BYTES);
    image[at + PCIR_CLASS_CODE + 2] = 0x03;  // class code 030000h, its base class in the last byte
    put_word(image, at + PCIR_IMAGE_LENGTH, layout.size_units);
    image[at + PCIR_CODE_TYPE] = PCI_CODE_TYPE_X86;
    image[at + PCIR_INDICATOR] = PCIR_LAST_IMAGE;
    put_word(image, PCI_DATA_POINTER, uint16_t(at));
}

// The format library reads bytes through its accessor.
class VectorBytes final : public optionrom::RomBytes {
public:
    explicit VectorBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint32_t size() const override { return uint32_t(bytes_.size()); }
    uint8_t at(uint32_t offset) const override { return bytes_[offset]; }

private:
    const std::vector<uint8_t>& bytes_;
};

}  // namespace

uint8_t byte_sum(const std::vector<uint8_t>& bytes, size_t count) {
    return optionrom::byte_sum(VectorBytes(bytes), 0, uint32_t(count < bytes.size() ? count : bytes.size()));
}

std::vector<uint8_t> build_option_rom(const RomLayout& layout) {
    const uint32_t length =
        std::max<uint32_t>(layout.size_units * ROM_UNIT_BYTES, layout.pci ? PCI_DATA_OFFSET + PCI_DATA_MIN_BYTES : MINIMUM_IMAGE);
    std::vector<uint8_t> image(length, layout.fill);
    image[0] = layout.valid_signature ? ROM_SIGNATURE_0 : 0x00;
    image[1] = layout.valid_signature ? ROM_SIGNATURE_1 : 0x00;
    image[ROM_SIZE_BYTE_OFFSET] = layout.size_units;
    // jmp near ROUTINE_OFFSET, relative to the end of the 3-byte instruction
    const uint16_t jump = uint16_t(ROUTINE_OFFSET - (ROM_INIT_OFFSET + 3));
    image[ROM_INIT_OFFSET] = 0xE9;
    image[ROM_INIT_OFFSET + 1] = uint8_t(jump);
    image[ROM_INIT_OFFSET + 2] = uint8_t(jump >> 8);
    put_string(image, IDENTIFICATION_OFFSET, layout.identification, BANNER_OFFSET - IDENTIFICATION_OFFSET);
    put_string(image, BANNER_OFFSET, layout.banner, ROUTINE_OFFSET - BANNER_OFFSET);
    std::copy(std::begin(BANNER_ROUTINE), std::end(BANNER_ROUTINE), image.begin() + ROUTINE_OFFSET);
    if (layout.clobbers)
        std::copy(std::begin(CLOBBERING_RETURN), std::end(CLOBBERING_RETURN),
                  image.begin() + ROUTINE_OFFSET + sizeof BANNER_ROUTINE - 1);
    image[ROUTINE_OFFSET + BANNER_OPERAND] = uint8_t(BANNER_OFFSET);
    image[ROUTINE_OFFSET + BANNER_OPERAND + 1] = uint8_t(BANNER_OFFSET >> 8);

    if (layout.pci) put_pci_data(image, layout);

    const uint32_t summed = layout.size_units * ROM_UNIT_BYTES;
    if (summed > 0) {
        uint8_t& checksum = image[summed - 1];
        checksum = 0;
        checksum = uint8_t(-byte_sum(image, summed));
        if (!layout.correct_checksum) checksum = uint8_t(checksum + 1);
    }
    return image;
}

std::vector<uint8_t> build_demo_chip() {
    std::vector<uint8_t> chip(CHIP_BYTES, ERASED_BYTE);
    const std::vector<uint8_t> bios = build_option_rom(RomLayout{});
    std::copy(bios.begin(), bios.end(), chip.begin());
    return chip;
}

}  // namespace rombuild
