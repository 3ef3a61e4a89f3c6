// mkrom: builds an option-ROM image, or a whole 128 KB chip holding one, for the demo card
// and test fixtures.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/devices/pci_bus.h"

namespace {

const char USAGE[] =
    "usage: mkrom [options] -o FILE\n"
    "  --size UNITS       image length in 512-byte units, 0-255 (default 64)\n"
    "  --no-signature     first two bytes 00 00 instead of 55 AA\n"
    "  --bad-checksum     a checksum byte that does not make the sum 0\n"
    "  --fill BYTE        byte for the unused space (default 0)\n"
    "  --id TEXT          identification string (default \"TARNWICK DEMO VGA BIOS\")\n"
    "  --banner TEXT      text the initialisation code writes at the top of the screen\n"
    "  --clobber          initialisation that returns with the registers changed and DF set\n"
    "  --pcir VVVV:DDDD   a PCI data structure for that vendor and device (hexadecimal)\n"
    "  --chip             write the chip's 131072 bytes: the image, then erased bytes\n"
    "  -o FILE            output file\n";

bool parse_number(const char* text, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && value <= max && text[0] != '-';
}

int fail(const std::string& message) {
    std::fprintf(stderr, "mkrom: %s\n%s", message.c_str(), USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::ignore_file_size_signal();
    rombuild::RomLayout layout;
    bool chip = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        unsigned long n = 0;
        if (arg == "--size" && has_value) {
            if (!parse_number(argv[++i], 255, n)) return fail("--size takes 0 to 255");
            layout.size_units = uint8_t(n);
        } else if (arg == "--fill" && has_value) {
            if (!parse_number(argv[++i], 255, n)) return fail("--fill takes a byte, 0 to 255 (0x.. allowed)");
            layout.fill = uint8_t(n);
        } else if (arg == "--id" && has_value) {
            layout.identification = argv[++i];
        } else if (arg == "--banner" && has_value) {
            layout.banner = argv[++i];
        } else if (arg == "--no-signature") {
            layout.valid_signature = false;
        } else if (arg == "--bad-checksum") {
            layout.correct_checksum = false;
        } else if (arg == "--pcir" && has_value) {
            const char* ids = argv[++i];
            if (!sim::parse_pci_ids(ids, layout.pci_vendor, layout.pci_device) || *ids != '\0')
                return fail("--pcir takes VVVV:DDDD, four hexadecimal digits each");
            layout.pci = true;
        } else if (arg == "--clobber") {
            layout.clobbers = true;
        } else if (arg == "--chip") {
            chip = true;
        } else if (arg == "-o" && has_value) {
            output = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            return fail("unknown or incomplete option: " + arg);
        }
    }
    if (output.empty()) return fail("no output file (-o FILE)");

    std::vector<uint8_t> bytes = rombuild::build_option_rom(layout);
    if (chip) {
        if (bytes.size() > rombuild::CHIP_BYTES) return fail("the image does not fit the chip");
        bytes.resize(rombuild::CHIP_BYTES, rombuild::ERASED_BYTE);
    }
    std::FILE* f = std::fopen(output.c_str(), "wb");
    if (!f) return fail("cannot create " + output + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(output.c_str());
        return fail("cannot write " + output);
    }
    return 0;
}
