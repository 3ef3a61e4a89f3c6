// romtool's commands: the checks every image passes first, then info, fix-checksum, diff,
// and the command line that reaches them and check and card.
#include "tools/romtool/commands.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/sim/pci_bus.h"

namespace romtool {

namespace {

const char USAGE_HEAD[] =
    "usage: romtool COMMAND ...\n"
    "  info IMAGE                      header, size, byte sum, PCI data structures and strings;\n"
    "                                  exit 0 when the image would load and start, else 1\n"
    "  fix-checksum IMAGE [--byte N]   set byte N (default: the image's last) so that the\n"
    "                                  image's bytes sum to 0\n"
    "  diff A B                        the 128-byte pages in which A and B differ\n"
    "  check IMAGE [--card VVVV:DDDD]  TARNWICK's checks, a finding a line; exit 0\n"
    "                                  written with no question, 1 asked, 9 refused\n"
    "  card                            PCI display controllers, the primary one and\n"
    "                                  the image at C000 (exit 1: not the primary's)\n";
const char USAGE_BOOT_TEST[] =
    "  boot-test IMAGE                 run the image's initialisation on a simulated PC\n";
const char USAGE_TAIL[] =
    "  --help                          this text\n"
    "exit codes: 0 ok, 1 refused/differs/did not return, 2 usage, 3 no such file,\n"
    "            4 short file, 5 no 55 AA signature, 6 size byte 0, 7 size byte disagrees\n"
    "            with the file's length, 8 cannot write the file, 9 see check\n";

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

void print_pci(const RomImage& image) {
    const PciData& p = image.pci;
    printf("  PCI data structure at 0x%05X: revision %u, %u bytes\n", image.pci_offset, p.structure_revision,
           p.structure_length);
    printf("    vendor %04X, device %04X\n", p.vendor, p.device);
    printf("    class code %06X (%s)\n", p.class_code, class_code_name(p.class_code));
    printf("    code type %02X (%s), revision %04X\n", p.code_type, code_type_name(p.code_type), p.code_revision);
    printf("    image length %u x 512 = %u bytes, last image: %s\n", p.image_units, uint32_t(p.image_units) * ROM_UNIT_BYTES,
           p.last_image ? "yes" : "no");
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
        printf("  size byte 0x%02X: %u x 512 = %u bytes%s\n", image.size_units, image.size_units, image.length(),
               image.complete ? "" : " (the file ends before)");
        printf("  byte sum 0x%02X: checksum %s\n", image.sum, image.sum == 0 ? "holds" : "does not hold");
        if (image.has_pci()) print_pci(image);
        else if (image.pci_state == PCI_DATA_CUT_OFF)
            printf("  PCI data structure at 0x%05X cut off by the image's end\n", image.pci_offset);
        else printf("  no PCI data structure\n");
        if (identification_strings(file, image, print_string, nullptr) == 0)
            printf("  no identification strings in its first %u bytes\n", ROM_STRING_AREA);
    }

    const RomImage& first = images[0];
    char faults[3][TEXT_BYTES];
    int fault_count = 0;
    if (file.size() != first.length())
        snprintf(faults[fault_count++], TEXT_BYTES,
                 "the write action takes only a file exactly as long as the size byte says (%u bytes)", first.length());
    if (first.length() > ROM_LOADABLE_BYTES)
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
    for (uint32_t page = 0; page < pages; ++page) {
        const uint32_t count = bytes_differing_in_page(a, b, page);
        if (count == 0) continue;
        ++differing;
        const uint32_t start = page * ROM_PAGE_BYTES;
        printf("page %u (0x%05X-0x%05X): %u byte%s differ%s\n", page, start, start + ROM_PAGE_BYTES - 1, count,
               count == 1 ? "" : "s", count == 1 ? "s" : "");
    }
    printf("%u of %u pages differ\n", differing, pages);
    return differing == 0 ? ROMTOOL_EXIT_OK : ROMTOOL_EXIT_REFUSED;
}

int check(int argc, char** argv, bool boot_test) {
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
    return check_image_file(path, card);
}

int image_command(const char* command, const char* path, BootTest boot_test) {
    if (strcmp(command, "info") == 0) return info(path);
    RomFile file;
    if (const int refused = check_image(path, file)) return refused;
    return boot_test(path, file);
}

}  // namespace

int romtool_main(int argc, char** argv, BootTest boot_test) {
    const bool has_boot_test = boot_test != nullptr;
    if (argc < 2) return usage_error(has_boot_test, "no command");
    const char* command = argv[1];
    const int rest = argc - 2;
    char** const args = argv + 2;
    char text[TEXT_BYTES];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0 || strcmp(command, "help") == 0) {
        print_usage(stdout, has_boot_test);
        return ROMTOOL_EXIT_OK;
    }
    if (strcmp(command, "fix-checksum") == 0) return fix_checksum(rest, args, has_boot_test);
    if (strcmp(command, "check") == 0) return check(rest, args, has_boot_test);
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
