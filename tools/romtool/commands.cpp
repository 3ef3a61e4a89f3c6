// romtool's commands: the checks every image passes first, then info, fix-checksum, diff,
// and the command line that reaches them and check and card.
#include "tools/romtool/commands.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/sim/devices/pci_bus.h"

namespace romtool {

const char RUNS_FROM_RAM[] =
    "  The image writes into its own segment: it expects to run from RAM. Started\n"
    "  from the card, as TARNWICK restarts it after a write, it hangs the PC; after\n"
    "  a reboot, when the PC's BIOS copies it to RAM (shadows it), it starts.\n";
const char RUNS_FROM_RAM_LINE[] =
    "the image expects to run from RAM: started from the card it hangs the PC, after a reboot (when the PC's BIOS "
    "copies it to RAM, shadows it) it starts";

namespace {

// Each line fits a DOS screen's 80 columns with one to spare.
const char USAGE_HEAD[] =
    "usage: romtool COMMAND ...\n"
    "  info IMAGE                header, size, byte sum, PCI data, $PnP header and\n"
    "                            strings; exit 0 when it would load and start\n"
    "  fix-checksum IMAGE [--byte N]\n"
    "                            set byte N (default: the image's last) so that the\n"
    "                            image's bytes sum to 0\n"
    "  diff A B                  the 128-byte pages in which A and B differ\n"
    "  check IMAGE [--card VVVV:DDDD]\n"
    "                            TARNWICK's checks, a finding a line; exit 0 written\n"
    "                            with no question, 1 asked, 9 refused\n"
    "  card                      PCI display controllers, the primary one and the\n"
    "                            image at C000 (exit 1: not the primary's)\n";
const char USAGE_BOOT_TEST[] =
    "  boot-test IMAGE           run the image's initialisation on a simulated PC,\n"
    "                            from the card's chip as TARNWICK restarts it\n";
const char USAGE_TAIL[] =
    "  --help, /?                this text\n"
    "exit codes: 0 ok, 1 refused/differs/did not return, 2 usage, 3 no such file,\n"
    "            4 short file, 5 no 55 AA signature, 6 size byte 0, 7 size byte\n"
    "            disagrees with the length, 8 cannot write the file, 9 see check;\n"
    "            ROMTOOL.EXE also 11, the processor is older than a 386\n";

constexpr size_t TEXT_BYTES = 200;

void print_usage(FILE* to, bool boot_test) {
    fputs(USAGE_HEAD, to);
    if (boot_test) fputs(USAGE_BOOT_TEST, to);
    fputs(USAGE_TAIL, to);
}

int usage_error(bool boot_test, const char* message) {
    fprintf(stderr, "romtool: %s\n", message);
    print_usage(stderr, boot_test);
    return ROMTOOL_EXIT_USAGE;
}

int refuse(int code, const char* message) {
    fprintf(stderr, "romtool: %s\n", message);
    return code;
}

// The checks every command that takes an image makes, in this order; 0 when it passes.
int check_image(const char* path, RomFile& file) {
    char error[ROM_FILE_ERROR_BYTES];
    if (!file.load(path, error)) return refuse(ROMTOOL_EXIT_NO_FILE, error);
    char text[TEXT_BYTES];
    if (file.size() < ROM_HEADER_BYTES) {
        snprintf(text, sizeof text, "%s is too short for an option-ROM header: %u bytes, it needs 3", path, file.size());
        return refuse(ROMTOOL_EXIT_SHORT_FILE, text);
    }
    if (file.at(0) != ROM_SIGNATURE_0 || file.at(1) != ROM_SIGNATURE_1) {
        snprintf(text, sizeof text, "%s is not an option ROM: it begins %02X %02X, not 55 AA", path, file.at(0),
                 file.at(1));
        return refuse(ROMTOOL_EXIT_NO_SIGNATURE, text);
    }
    const uint8_t size_byte = file.at(ROM_SIZE_BYTE_OFFSET);
    if (size_byte == 0) {
        snprintf(text, sizeof text, "%s has size byte 0: an image is at least one 512-byte unit", path);
        return refuse(ROMTOOL_EXIT_SIZE_ZERO, text);
    }
    const uint32_t claimed = uint32_t(size_byte) * ROM_UNIT_BYTES;
    if (file.size() < claimed) {
        snprintf(text, sizeof text, "%s is short: %u bytes, its size byte 0x%02X says %u", path, file.size(), size_byte,
                 claimed);
        return refuse(ROMTOOL_EXIT_SHORT_FILE, text);
    }
    return ROMTOOL_EXIT_OK;
}

constexpr size_t DEVICE_LIST_SHOWN = 16;

void print_pointer(const char* what, uint16_t pointer) {
    if (pointer == 0) printf("    %s: none\n", what);
    else printf("    %s at 0x%04X\n", what, pointer);
}

void print_pci(const RomFile& file, const RomImage& image) {
    const PciData& p = image.pci;
    printf("  PCI data structure at 0x%05X: revision %u, %u bytes\n", image.pci_offset, p.structure_revision,
           p.structure_length);
    printf("    vendor %04X, device %04X\n", p.vendor, p.device);
    printf("    class code %06X (%s)\n", p.class_code, class_code_name(p.class_code));
    printf("    code type %02X (%s), revision %04X\n", p.code_type, code_type_name(p.code_type), p.code_revision);
    printf("    image length %u x 512 = %u bytes, last image: %s", p.image_units, uint32_t(p.image_units) * ROM_UNIT_BYTES,
           p.last_image ? "yes" : "no");
    if (!p.last_image && image.next_offset() >= file.size())
        printf(" (another should follow at 0x%05X, where the file ends)", image.next_offset());
    printf("\n");
    if (!p.revision_3()) return;
    uint16_t ids[DEVICE_LIST_SHOWN];
    const size_t count = pci_device_list(file, image, ids, DEVICE_LIST_SHOWN);
    if (p.device_list_pointer == 0) printf("    device list: none\n");
    else {
        printf("    device list at 0x%04X:", p.device_list_pointer);
        for (size_t i = 0; i < count && i < DEVICE_LIST_SHOWN; ++i) printf(" %04X", ids[i]);
        if (count > DEVICE_LIST_SHOWN) printf(" and %u more", unsigned(count - DEVICE_LIST_SHOWN));
        printf(count == 0 ? " empty\n" : "\n");
    }
    printf("    maximum run-time length %u x 512 = %u bytes\n", p.max_runtime_units,
           uint32_t(p.max_runtime_units) * ROM_UNIT_BYTES);
    print_pointer("configuration utility code header", p.config_utility_pointer);
    print_pointer("DMTF CLP entry point", p.clp_entry_pointer);
}

void print_efi(const RomImage& image) {
    const EfiHeader& e = image.efi_header;
    printf("  EFI header: signature %04X%s, initialisation size 0x%04X: %u x 512 = %u bytes%s\n", e.signature,
           e.signature == EFI_SIGNATURE ? "" : " (not 0EF1)", e.init_units, e.init_units, image.length(),
           image.complete ? "" : " (the file ends before)");
    printf("    subsystem %u (%s), machine type %04X (%s), compression %u (%s)\n", e.subsystem,
           efi_subsystem_name(e.subsystem), e.machine_type, efi_machine_name(e.machine_type), e.compression,
           efi_compression_name(e.compression));
    printf("    PE/COFF image at 0x%04X\n", e.image_offset);
}

constexpr size_t PNP_STRING_BYTES = 64;

void print_pnp(const RomFile& file, const RomImage& image) {
    PnpHeader h;
    if (!pnp_header_of(file, image, h)) {
        printf("  no $PnP header\n");
        return;
    }
    printf("  $PnP header at 0x%05X: revision %u, %u x 16 bytes, sum 0x%02X: checksum %s\n", h.offset, h.revision,
           h.length_units, h.sum, !h.whole ? "cut off by the image's end" : h.sum == 0 ? "holds" : "does not hold");
    char id[8];
    eisa_id_text(h.device_id, id);
    printf("    device ID %s, type %06X, indicators %02X\n", id, h.device_type, h.indicators);
    char text[PNP_STRING_BYTES];
    if (h.manufacturer != 0) {
        image_string(file, image, h.manufacturer, text, sizeof text);
        printf("    manufacturer \"%s\"\n", text);
    }
    if (h.product != 0) {
        image_string(file, image, h.product, text, sizeof text);
        printf("    product \"%s\"\n", text);
    }
    printf("    boot connection vector %04X, disconnect vector %04X, bootstrap entry %04X\n", h.boot_connection,
           h.disconnect, h.bootstrap_entry);
    if (h.next_header != 0) printf("    next header at 0x%04X\n", h.next_header);
}

void print_string(const char* text, void*) { printf("  \"%s\"\n", text); }

int info(const char* path) {
    RomFile file;
    if (const int refused = check_image(path, file)) return refused;
    RomImage images[ROM_MAX_IMAGES];
    const size_t count = images_in(file, images);
    printf("%s: %u bytes, %u image%s\n", path, file.size(), unsigned(count), count == 1 ? "" : "s");
    for (size_t i = 0; i < count; ++i) {
        const RomImage& image = images[i];
        printf("image %u at 0x%05X\n", unsigned(i + 1), image.offset);
        printf("  signature %02X %02X: %s\n", file.at(image.offset), file.at(image.offset + 1),
               image.signature ? "option ROM" : "missing");
        if (image.efi) print_efi(image);
        else
            printf("  size byte 0x%02X: %u x 512 = %u bytes%s\n", image.size_units, image.size_units, image.length(),
                   image.complete ? "" : " (the file ends before)");
        printf("  byte sum 0x%02X: checksum %s\n", image.sum, image.sum == 0 ? "holds" : "does not hold");
        if (image.has_pci()) print_pci(file, image);
        else if (image.pci_state == PCI_DATA_CUT_OFF)
            printf("  PCI data structure at 0x%05X cut off by the image's end\n", image.pci_offset);
        else if (image.pci_state == PCI_DATA_PAST_END)
            printf("  PCI data pointer 0x%04X points past the image's end\n", image.pci_pointer);
        else printf("  no PCI data structure\n");
        print_pnp(file, image);
        if (identification_strings(file, image, print_string, nullptr) == 0)
            printf("  no identification strings in its first %u bytes\n", ROM_STRING_AREA);
    }

    const RomImage& first = images[0];
    char faults[4][TEXT_BYTES];
    int fault_count = 0;
    // The write action reads byte 2 as a size byte, whatever the image.
    const uint32_t loaded = uint32_t(first.size_units) * ROM_UNIT_BYTES;
    if (file.size() != loaded)
        snprintf(faults[fault_count++], TEXT_BYTES,
                 "the write action takes only a file exactly as long as the size byte says (%u bytes)", loaded);
    if (first.efi)
        snprintf(faults[fault_count++], TEXT_BYTES, "an EFI image has no x86 entry point that a PC's BIOS calls");
    if (loaded > ROM_LOADABLE_BYTES)
        snprintf(faults[fault_count++], TEXT_BYTES, "the write action loads at most %u bytes", ROM_LOADABLE_BYTES);
    if (first.sum != 0)
        snprintf(faults[fault_count++], TEXT_BYTES, "a PC's start-up skips an option ROM whose bytes do not sum to 0");
    if (fault_count == 0) {
        printf("the image would load and start\n");
        return ROMTOOL_EXIT_OK;
    }
    for (int i = 0; i < fault_count; ++i) printf("would not load or start: %s\n", faults[i]);
    return ROMTOOL_EXIT_REFUSED;
}

// A file offset: decimal, or hexadecimal after 0x. One past any file romtool takes stands
// for a larger one.
// A leading 0 is a digit like any other (010 is ten, not octal eight); digits only, no
// sign, blank or second 0x.
bool parse_offset(const char* text, uint32_t& value) {
    uint32_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (*text == '\0') return false;
    uint32_t n = 0;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        const uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                               : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                                      : base;
        if (digit >= base) return false;
        if (n <= ROM_FILE_MAX_BYTES) n = n * base + digit;
    }
    value = n > ROM_FILE_MAX_BYTES ? ROM_FILE_MAX_BYTES + 1 : n;
    return true;
}

int fix_checksum(int argc, char** argv, bool boot_test) {
    const char* path = nullptr;
    bool chosen = false;
    uint32_t at = 0;
    char text[TEXT_BYTES];
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--byte") == 0 && i + 1 < argc) {
            if (!parse_offset(argv[++i], at)) return usage_error(boot_test, "--byte takes an offset, decimal or 0x hex");
            chosen = true;
        } else if (path == nullptr && strncmp(argv[i], "--", 2) != 0) {
            path = argv[i];
        } else {
            snprintf(text, sizeof text, "fix-checksum: unexpected %s", argv[i]);
            return usage_error(boot_test, text);
        }
    }
    if (path == nullptr) return usage_error(boot_test, "fix-checksum needs an IMAGE");
    RomFile file;
    if (const int refused = check_image(path, file)) return refused;
    const uint32_t length = uint32_t(file.at(ROM_SIZE_BYTE_OFFSET)) * ROM_UNIT_BYTES;
    if (file.size() != length) {
        snprintf(text, sizeof text, "%s is %u bytes but its size byte 0x%02X says %u: not changed", path, file.size(),
                 file.at(ROM_SIZE_BYTE_OFFSET), length);
        return refuse(ROMTOOL_EXIT_SIZE_MISMATCH, text);
    }
    if (!chosen) at = length - 1;
    if (at < ROM_HEADER_BYTES || at >= length) {
        snprintf(text, sizeof text, "--byte must lie in the image after its header, 3 to %u", length - 1);
        return usage_error(boot_test, text);
    }
    const uint8_t before = file.at(at);
    file.set(at, 0);
    file.set(at, uint8_t(-byte_sum(file, 0, length)));
    char error[ROM_FILE_ERROR_BYTES];
    if (!file.save(path, error)) return refuse(ROMTOOL_EXIT_WRITE_FAILED, error);
    if (before == file.at(at)) printf("%s: byte 0x%05X already 0x%02X: the checksum holds\n", path, at, before);
    else printf("%s: byte 0x%05X changed from 0x%02X to 0x%02X: the checksum holds\n", path, at, before, file.at(at));
    return ROMTOOL_EXIT_OK;
}

int diff(const char* a_path, const char* b_path) {
    RomFile a, b;
    char error[ROM_FILE_ERROR_BYTES];
    if (!a.load(a_path, error) || !b.load(b_path, error)) return refuse(ROMTOOL_EXIT_NO_FILE, error);
    if (a.size() != b.size()) printf("lengths differ: %s %u bytes, %s %u bytes\n", a_path, a.size(), b_path, b.size());
    const uint32_t pages = page_count(a, b);
    uint32_t differing = 0;
    // Each run of differing pages, one line for the run.
    for (uint32_t page = 0; page < pages;) {
        uint32_t count = bytes_differing_in_page(a, b, page);
        if (count == 0) {
            ++page;
            continue;
        }
        const uint32_t first = page;
        for (uint32_t more; ++page < pages && (more = bytes_differing_in_page(a, b, page)) != 0;) count += more;
        const uint32_t last = page - 1;
        differing += page - first;
        const uint32_t start = first * ROM_PAGE_BYTES, end = (last + 1) * ROM_PAGE_BYTES - 1;
        if (first == last) printf("page %u", first);
        else printf("pages %u-%u", first, last);
        printf(" (0x%05X-0x%05X): %u byte%s differ%s\n", start, end, count, count == 1 ? "" : "s",
               count == 1 ? "s" : "");
    }
    printf("%u of %u pages differ\n", differing, pages);
    return differing == 0 ? ROMTOOL_EXIT_OK : ROMTOOL_EXIT_REFUSED;
}

int check(int argc, char** argv, bool boot_test, RestartProbe probe) {
    const char* path = nullptr;
    CheckCard card;
    char text[TEXT_BYTES];
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--card") == 0 && i + 1 < argc) {
            const char* ids = argv[++i];
            if (!sim::parse_pci_ids(ids, card.vendor, card.device) || *ids != '\0')
                return usage_error(boot_test, "--card takes VVVV:DDDD, vendor and device ID in four hexadecimal digits");
            card.given = true;
        } else if (path == nullptr && strncmp(argv[i], "--", 2) != 0) {
            path = argv[i];
        } else {
            snprintf(text, sizeof text, "check: unexpected %.100s", argv[i]);
            return usage_error(boot_test, text);
        }
    }
    if (path == nullptr) return usage_error(boot_test, "check needs an IMAGE");
    return check_image_file(path, card, probe);
}

int image_command(const char* command, const char* path, BootTest boot_test) {
    if (strcmp(command, "info") == 0) return info(path);
    RomFile file;
    if (const int refused = check_image(path, file)) return refused;
    RomImage images[ROM_MAX_IMAGES];
    images_in(file, images);
    const RomImage& first = images[0];
    if (first.has_pci() && first.pci.code_type != PCI_CODE_TYPE_X86) {
        char text[TEXT_BYTES];
        snprintf(text, sizeof text, "%s is %s image (code type %02X): it has no x86 entry point to run", path,
                 first.efi ? "an EFI" : "a non-x86", first.pci.code_type);
        return refuse(ROMTOOL_EXIT_REFUSED, text);
    }
    return boot_test(path, file);
}

}  // namespace

int romtool_main(int argc, char** argv, BootTest boot_test, RestartProbe probe) {
    const bool has_boot_test = boot_test != nullptr;
    if (argc < 2) return usage_error(has_boot_test, "no command");
    const char* command = argv[1];
    const int rest = argc - 2;
    char** const args = argv + 2;
    char text[TEXT_BYTES];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0 || strcmp(command, "help") == 0 ||
        strcmp(command, "/?") == 0) {
        print_usage(stdout, has_boot_test);
        return ROMTOOL_EXIT_OK;
    }
    if (strcmp(command, "fix-checksum") == 0) return fix_checksum(rest, args, has_boot_test);
    if (strcmp(command, "check") == 0) return check(rest, args, has_boot_test, probe);
    if (strcmp(command, "card") == 0) return rest == 0 ? card_report() : usage_error(has_boot_test, "card takes nothing");
    if (strcmp(command, "diff") == 0)
        return rest == 2 ? diff(args[0], args[1]) : usage_error(has_boot_test, "diff takes two files");
    if (strcmp(command, "info") == 0 || (has_boot_test && strcmp(command, "boot-test") == 0)) {
        snprintf(text, sizeof text, "%s takes one IMAGE", command);
        return rest == 1 ? image_command(command, args[0], boot_test) : usage_error(has_boot_test, text);
    }
    if (strcmp(command, "boot-test") == 0)
        return usage_error(has_boot_test, "boot-test runs the image on a simulated PC: it is in romtool's Linux build");
    snprintf(text, sizeof text, "unknown command %.100s", command);
    return usage_error(has_boot_test, text);
}

}  // namespace romtool
