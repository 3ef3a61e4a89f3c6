// romtool check: every finding about an image, one a line, marked with what TARNWICK makes
// of it: "ok", "note" (written without a word), "asks" (a question before the write) or
// "refuses" (the load fails); and an exit code that says which it comes to.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "optionrom/image_findings.h"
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

void check_header(Findings& f, const RomFile& file, const RomImage& first) {
    if (file.at(0) == ROM_SIGNATURE_0 && file.at(1) == ROM_SIGNATURE_1) finding(f, "ok", "signature 55 AA");
    else finding(f, "refuses", "signature %02X %02X, not 55 AA: \"Not a valid BIOS file!\"", file.at(0), file.at(1));
    if (first.efi)
        finding(f, "note", "an EFI image: initialisation size 0x%04X, %u x 512 = %u bytes%s; the write action reads "
                "byte 2 as a size byte", first.units, first.units, first.length(),
                first.length() == file.size() ? ", the file's length" : "");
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

// The details of the first image's PCI data that the write action asks nothing about.
void check_pci(Findings& f, const RomFile& file, const RomImage (&images)[ROM_MAX_IMAGES], size_t count,
               const CheckCard& card) {
    const RomImage& first = images[0];
    if (first.pci_state == PCI_DATA_NONE) {
        finding(f, "ok", "no PCI data structure (an ISA card's image)%s",
                card.given ? "" : ": no --card given to compare with");
        return;
    }
    if (first.pci_state == PCI_DATA_PAST_END) return;
    if (first.pci_state == PCI_DATA_CUT_OFF) {
        finding(f, "note", "PCI data structure at 0x%05X cut off by the image's end", first.pci_offset);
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
    if (p.code_type == PCI_CODE_TYPE_X86) finding(f, "ok", "code type 00 (%s)", code_type_name(p.code_type));
    if (p.display()) finding(f, "ok", "class code %06X (%s)", p.class_code, class_code_name(p.class_code));
    const char* const size_field = first.efi ? "its initialisation size" : "the size byte";
    if (p.image_units != first.units)
        finding(f, "note", "image length %u x 512 bytes, %s says %u x 512", p.image_units, size_field, first.units);
    else finding(f, "ok", "image length %u x 512 bytes, as %s says", p.image_units, size_field);
    if (p.last_image) finding(f, "ok", "the last image: no other follows");
    else if (first.next_offset() >= file.size())
        finding(f, "note", "not marked as the last image: the PCI data says another image follows at 0x%05X, "
                "where the file ends", first.next_offset());
    else finding(f, "note", "not marked as the last image: another follows at 0x%05X", first.next_offset());
    check_chain(f, images, count);
    if (!card.given) finding(f, "note", "PCI %04x:%04x: no --card given to compare with", p.vendor, p.device);
    else if (p.vendor == card.vendor && p.device == card.device)
        finding(f, "ok", "PCI %04x:%04x, the card's IDs", p.vendor, p.device);
}

// Each finding the write action asks about, in its own words.
bool ask_finding(ImageFinding, const char* text, void* context) {
    Findings& f = *static_cast<Findings*>(context);
    const char* end = strchr(text, '\n');
    finding(f, "asks", "%.*s", int(end ? end - text : int(strlen(text))), text);
    return true;
}

// The restart that follows the write, where romtool can run it: an image that writes into
// its own segment while it starts expects to run from RAM.
void check_restart(Findings& f, const RomFile& file, RestartProbe probe) {
    RestartRun run;
    if (probe == nullptr || !probe(file, run)) return;
    if (run.rom_written)
        finding(f, "note", "its initialisation writes %02Xh into C000 at offset %04X%s: %s", run.rom_write_value,
                run.rom_write_offset, run.returned ? "" : " and does not return", RUNS_FROM_RAM_LINE);
    else if (!run.returned)
        finding(f, "note", "its initialisation does not return on the simulated PC: the restart after the write "
                "would hang the PC (romtool boot-test says where)");
}

}  // namespace

int check_image_file(const char* path, const CheckCard& card, RestartProbe probe) {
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
        RomImage images[ROM_MAX_IMAGES];
        const size_t count = images_in(file, images);
        const RomImage& first = images[0];
        check_header(f, file, first);
        // The write action sums what it loads, the whole file; an EFI image's sum is over its
        // initialisation size.
        const uint8_t sum = first.efi ? first.sum : byte_sum(file, 0, file.size());
        if (sum == 0) finding(f, "ok", "byte sum 0x00");
        check_pci(f, file, images, count, card);
        const ImageFacts facts{sum, first.pci_pointer, first.pci_state, first.pci};
        const CardIds ids{card.given, card.vendor, card.device};
        image_findings(facts, ids, ask_finding, &f);
        const bool x86 = !first.has_pci() || first.pci.code_type == PCI_CODE_TYPE_X86;
        if (f.refusals == 0 && x86) check_restart(f, file, probe);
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
