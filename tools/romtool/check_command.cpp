// romtool check: every finding about an image, one a line, marked with what TARNWICK makes
// of it: "ok", "note" (written without a word), "asks" (a question before the write) or
// "refuses" (the load fails); and an exit code that says which it comes to.
#include <stdarg.h>
#include <stdio.h>

#include "tools/romtool/commands.h"

namespace romtool {

namespace {

struct Findings {
    unsigned asks = 0, refusals = 0;
};

void finding(Findings& f, const char* verdict, const char* format, ...) __attribute__((format(printf, 3, 4)));
void finding(Findings& f, const char* verdict, const char* format, ...) {
    if (verdict[0] == 'a') ++f.asks;
    if (verdict[0] == 'r') ++f.refusals;
    printf("%-8s", verdict);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fputc('\n', stdout);
}

void check_header(Findings& f, const RomFile& file) {
    if (file.at(0) == ROM_SIGNATURE_0 && file.at(1) == ROM_SIGNATURE_1) finding(f, "ok", "signature 55 AA");
    else finding(f, "refuses", "signature %02X %02X, not 55 AA: \"Not a valid BIOS file!\"", file.at(0), file.at(1));
    const uint8_t size_byte = file.at(ROM_SIZE_BYTE_OFFSET);
    const uint32_t length = uint32_t(size_byte) * ROM_UNIT_BYTES;
    if (length != file.size())
        finding(f, "refuses", "size byte 0x%02X says %u bytes, the file has %u: \"File size error!\"", size_byte, length,
                file.size());
    else if (length > ROM_LOADABLE_BYTES)
        finding(f, "refuses", "size byte 0x%02X: %u bytes, more than the %u the write action loads", size_byte, length,
                ROM_LOADABLE_BYTES);
    else finding(f, "ok", "size byte 0x%02X: %u bytes, the file's length", size_byte, length);
}

void check_chain(Findings& f, const RomImage (&images)[ROM_MAX_IMAGES], size_t count) {
    for (size_t i = 1; i < count; ++i) {
        const RomImage& image = images[i];
        if (!image.signature) {
            finding(f, "note", "image %u at 0x%05X: no 55 AA signature where the image before says one follows",
                    unsigned(i + 1), image.offset);
            continue;
        }
        if (!image.has_pci()) {
            finding(f, "note", "image %u at 0x%05X: no PCI data structure", unsigned(i + 1), image.offset);
            continue;
        }
        const PciData& p = image.pci;
        finding(f, "note", "image %u at 0x%05X: code type %02X (%s), PCI %04X:%04X, %u x 512 bytes%s", unsigned(i + 1),
                image.offset, p.code_type, code_type_name(p.code_type), p.vendor, p.device, p.image_units,
                p.last_image ? ", the last image" : "");
    }
    const RomImage& last = images[count - 1];
    if (!(last.has_pci() && last.pci.last_image) && count > 1)
        finding(f, "note", "the chain of images ends at 0x%05X with none marked last", last.offset);
}

void check_pci(Findings& f, const RomFile& file, const CheckCard& card) {
    RomImage images[ROM_MAX_IMAGES];
    const size_t count = images_in(file, images);
    const RomImage& first = images[0];
    if (first.pci_state == PCI_DATA_NONE) {
        finding(f, "ok", "no PCI data structure (an ISA card's image): no identity to compare");
        return;
    }
    if (first.pci_state == PCI_DATA_CUT_OFF) {
        finding(f, "asks", "PCI data structure at 0x%05X cut off by the image's end", first.pci_offset);
        return;
    }
    const PciData& p = first.pci;
    finding(f, "ok", "PCI data structure at 0x%05X: \"PCIR\", revision %u", first.pci_offset, p.structure_revision);
    if (first.pci_offset % 4 != 0)
        finding(f, "note", "PCI data structure at 0x%05X is not on a 4-byte boundary, as PCI firmware places it",
                first.pci_offset);
    if (p.structure_length < PCI_DATA_MIN_BYTES)
        finding(f, "note", "structure length %u, less than the %u bytes of its fields", p.structure_length,
                PCI_DATA_MIN_BYTES);
    else finding(f, "ok", "structure length %u", p.structure_length);
    if (p.code_type != PCI_CODE_TYPE_X86)
        finding(f, "asks", "code type %02X (%s), not x86: a PC will not start it", p.code_type,
                code_type_name(p.code_type));
    else finding(f, "ok", "code type 00 (%s)", code_type_name(p.code_type));
    if (p.image_units != first.size_units)
        finding(f, "note", "image length %u x 512 bytes, the size byte says %u x 512", p.image_units, first.size_units);
    else finding(f, "ok", "image length %u x 512 bytes, as the size byte says", p.image_units);
    if (p.last_image) finding(f, "ok", "the last image: no other follows");
    else finding(f, "note", "not marked as the last image: another follows at 0x%05X",
                 uint32_t(p.image_units) * ROM_UNIT_BYTES);
    check_chain(f, images, count);
    if (!card.given)
        finding(f, "note", "PCI %04x:%04x: no --card given to compare with", p.vendor, p.device);
    else if (p.vendor != card.vendor || p.device != card.device)
        finding(f, "asks", "This image is for PCI %04x:%04x, the card is %04x:%04x.", p.vendor, p.device, card.vendor,
                card.device);
    else finding(f, "ok", "PCI %04x:%04x, the card's IDs", p.vendor, p.device);
}

}  // namespace

int check_image_file(const char* path, const CheckCard& card) {
    RomFile file;
    char error[ROM_FILE_ERROR_BYTES];
    if (!file.load(path, error)) {
        fprintf(stderr, "romtool: %s\n", error);
        return ROMTOOL_EXIT_NO_FILE;
    }
    Findings f;
    if (file.size() < PCI_DATA_POINTER + 2) {
        finding(f, "refuses", "%u bytes: too short for an option-ROM header", file.size());
    } else {
        check_header(f, file);
        const uint8_t sum = byte_sum(file, 0, file.size());
        if (sum == 0) finding(f, "ok", "byte sum 0x00");
        else finding(f, "asks", "byte sum 0x%02X: \"The image's bytes do not sum to 0: a PC will not start it.\"", sum);
        check_pci(f, file, card);
    }
    if (f.refusals > 0) {
        printf("%s: TARNWICK would not load it\n", path);
        return ROMTOOL_EXIT_NOT_LOADABLE;
    }
    if (f.asks > 0) {
        printf("%s: TARNWICK would ask %u question%s before writing it\n", path, f.asks, f.asks == 1 ? "" : "s");
        return ROMTOOL_EXIT_REFUSED;
    }
    printf("%s: TARNWICK would write it without a question%s\n", path,
           card.given ? "" : " on a PC without a PCI BIOS");
    return ROMTOOL_EXIT_OK;
}

}  // namespace romtool
