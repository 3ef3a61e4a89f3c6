// romtool: inspects, checks and repairs video BIOS images, and test-boots them on the
// simulated PC, before anyone writes them into a card.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "pc/host/screen_text.h"
#include "pc/sim/bda.h"
#include "pc/sim/card.h"
#include "pc/sim/machine.h"
#include "pc/sim/x86_restart.h"
#include "tools/romtool/rom_image.h"

namespace {

constexpr int ROMTOOL_EXIT_OK = 0;
constexpr int ROMTOOL_EXIT_REFUSED = 1;        // info: would not load or start; boot-test: did not return; diff: differ
constexpr int ROMTOOL_EXIT_USAGE = 2;
constexpr int ROMTOOL_EXIT_NO_FILE = 3;
constexpr int ROMTOOL_EXIT_SHORT_FILE = 4;
constexpr int ROMTOOL_EXIT_NO_SIGNATURE = 5;
constexpr int ROMTOOL_EXIT_SIZE_ZERO = 6;
constexpr int ROMTOOL_EXIT_SIZE_MISMATCH = 7;  // fix-checksum: the size byte disagrees with the length
constexpr int ROMTOOL_EXIT_WRITE_FAILED = 8;

constexpr uint32_t CHIP_BYTES = 131'072;
constexpr uint8_t ERASED_BYTE = 0xFF;
constexpr uint16_t VIDEO_BIOS_SEGMENT = 0xC000;
constexpr uint16_t VIDEO_BIOS_ENTRY = 3;

const char USAGE[] =
    "usage: romtool COMMAND ...\n"
    "  info IMAGE                      header, size, byte sum, PCI data structures and strings;\n"
    "                                  exit 0 when the image would load and start, else 1\n"
    "  fix-checksum IMAGE [--byte N]   set byte N (default: the image's last) so that the\n"
    "                                  image's bytes sum to 0\n"
    "  diff A B                        the 128-byte pages in which A and B differ\n"
    "  boot-test IMAGE                 run the image's initialisation on a simulated PC\n"
    "  --help                          this text\n"
    "exit codes: 0 ok, 1 refused/differs/did not return, 2 usage, 3 no such file,\n"
    "            4 short file, 5 no 55 AA signature, 6 size byte 0, 7 size byte disagrees\n"
    "            with the file's length, 8 cannot write the file\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "romtool: %s\n%s", message.c_str(), USAGE);
    return ROMTOOL_EXIT_USAGE;
}

int refuse(int code, const std::string& message) {
    std::fprintf(stderr, "romtool: %s\n", message.c_str());
    return code;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// The checks every command that takes an image makes, in this order; 0 when it passes.
int check_image(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string error;
    if (!read_file(path, bytes, error)) return refuse(ROMTOOL_EXIT_NO_FILE, error);
    char text[200];
    if (bytes.size() < romtool::ROM_HEADER_BYTES) {
        std::snprintf(text, sizeof text, "%s is too short for an option-ROM header: %zu bytes, it needs 3", path.c_str(),
                      bytes.size());
        return refuse(ROMTOOL_EXIT_SHORT_FILE, text);
    }
    if (bytes[0] != 0x55 || bytes[1] != 0xAA) {
        std::snprintf(text, sizeof text, "%s is not an option ROM: it begins %02X %02X, not 55 AA", path.c_str(),
                      bytes[0], bytes[1]);
        return refuse(ROMTOOL_EXIT_NO_SIGNATURE, text);
    }
    if (bytes[2] == 0) {
        std::snprintf(text, sizeof text, "%s has size byte 0: an image is at least one 512-byte unit", path.c_str());
        return refuse(ROMTOOL_EXIT_SIZE_ZERO, text);
    }
    const uint32_t claimed = uint32_t(bytes[2]) * romtool::ROM_UNIT_BYTES;
    if (bytes.size() < claimed) {
        std::snprintf(text, sizeof text, "%s is short: %zu bytes, its size byte 0x%02X says %u", path.c_str(),
                      bytes.size(), bytes[2], claimed);
        return refuse(ROMTOOL_EXIT_SHORT_FILE, text);
    }
    return ROMTOOL_EXIT_OK;
}

void print_pci(const romtool::PciData& p) {
    std::printf("  PCI data structure at 0x%05X: revision %u, %u bytes\n", p.offset, p.structure_revision,
                p.structure_length);
    std::printf("    vendor %04X, device %04X\n", p.vendor, p.device);
    std::printf("    class code %06X (%s)\n", p.class_code, romtool::class_code_name(p.class_code).c_str());
    std::printf("    code type %02X (%s), revision %04X\n", p.code_type, romtool::code_type_name(p.code_type).c_str(),
                p.code_revision);
    std::printf("    image length %u x 512 = %u bytes, last image: %s\n", p.image_units,
                uint32_t(p.image_units) * romtool::ROM_UNIT_BYTES, p.last_image ? "yes" : "no");
}

int info(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const int refused = check_image(path, bytes)) return refused;
    const std::vector<romtool::RomImage> images = romtool::images_in(bytes);
    std::printf("%s: %zu bytes, %zu image%s\n", path.c_str(), bytes.size(), images.size(), images.size() == 1 ? "" : "s");
    for (size_t i = 0; i < images.size(); ++i) {
        const romtool::RomImage& image = images[i];
        std::printf("image %zu at 0x%05X\n", i + 1, image.offset);
        std::printf("  signature %02X %02X: %s\n", bytes[image.offset], bytes[image.offset + 1],
                    image.signature ? "option ROM" : "missing");
        std::printf("  size byte 0x%02X: %u x 512 = %u bytes%s\n", image.size_units, image.size_units, image.length(),
                    image.complete ? "" : " (the file ends before)");
        std::printf("  byte sum 0x%02X: checksum %s\n", image.sum, image.sum == 0 ? "holds" : "does not hold");
        if (image.pci) print_pci(*image.pci);
        else std::printf("  no PCI data structure\n");
        const std::vector<std::string> strings = romtool::identification_strings(bytes, image);
        if (strings.empty()) std::printf("  no identification strings in its first %u bytes\n", romtool::ROM_STRING_AREA);
        for (const std::string& s : strings) std::printf("  \"%s\"\n", s.c_str());
    }

    const romtool::RomImage& first = images.front();
    std::vector<std::string> faults;
    if (bytes.size() != first.length())
        faults.push_back("the write action takes only a file exactly as long as the size byte says (" +
                         std::to_string(first.length()) + " bytes)");
    if (first.length() > romtool::ROM_LOADABLE_BYTES)
        faults.push_back("the write action loads at most " + std::to_string(romtool::ROM_LOADABLE_BYTES) + " bytes");
    if (first.sum != 0) faults.push_back("a PC's start-up skips an option ROM whose bytes do not sum to 0");
    if (faults.empty()) {
        std::printf("the image would load and start\n");
        return ROMTOOL_EXIT_OK;
    }
    for (const std::string& f : faults) std::printf("would not load or start: %s\n", f.c_str());
    return ROMTOOL_EXIT_REFUSED;
}

bool parse_offset(const char* text, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

int fix_checksum(const std::vector<std::string>& args) {
    std::string path;
    std::optional<unsigned long> chosen;
    for (size_t i = 0; i < args.size(); ++i) {
        unsigned long n = 0;
        if (args[i] == "--byte" && i + 1 < args.size()) {
            if (!parse_offset(args[++i].c_str(), n)) return usage_error("--byte takes an offset (0x.. allowed)");
            chosen = n;
        } else if (path.empty() && args[i].rfind("--", 0) != 0) {
            path = args[i];
        } else {
            return usage_error("fix-checksum: unexpected " + args[i]);
        }
    }
    if (path.empty()) return usage_error("fix-checksum needs an IMAGE");
    std::vector<uint8_t> bytes;
    if (const int refused = check_image(path, bytes)) return refused;
    const uint32_t length = uint32_t(bytes[2]) * romtool::ROM_UNIT_BYTES;
    char text[200];
    if (bytes.size() != length) {
        std::snprintf(text, sizeof text, "%s is %zu bytes but its size byte 0x%02X says %u: not changed", path.c_str(),
                      bytes.size(), bytes[2], length);
        return refuse(ROMTOOL_EXIT_SIZE_MISMATCH, text);
    }
    const unsigned long at = chosen.value_or(length - 1);
    if (at < romtool::ROM_HEADER_BYTES || at >= length)
        return usage_error("--byte must lie in the image after its header, 3 to " + std::to_string(length - 1));
    const uint8_t before = bytes[at];
    bytes[at] = 0;
    bytes[at] = uint8_t(-romtool::byte_sum(bytes, 0, length));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        return refuse(ROMTOOL_EXIT_WRITE_FAILED, "cannot write " + path + ": " + std::strerror(errno));
    if (before == bytes[at]) std::printf("%s: byte 0x%05lX already 0x%02X: the checksum holds\n", path.c_str(), at, before);
    else std::printf("%s: byte 0x%05lX changed from 0x%02X to 0x%02X: the checksum holds\n", path.c_str(), at, before, bytes[at]);
    return ROMTOOL_EXIT_OK;
}

int diff(const std::string& a_path, const std::string& b_path) {
    std::vector<uint8_t> a, b;
    std::string error;
    if (!read_file(a_path, a, error) || !read_file(b_path, b, error)) return refuse(ROMTOOL_EXIT_NO_FILE, error);
    if (a.size() != b.size()) std::printf("lengths differ: %s %zu bytes, %s %zu bytes\n", a_path.c_str(), a.size(), b_path.c_str(), b.size());
    const std::vector<uint32_t> pages = romtool::differing_pages(a, b);
    for (const uint32_t page : pages) {
        const size_t start = size_t(page) * romtool::ROM_PAGE_BYTES;
        int count = 0;
        for (size_t i = start; i < start + romtool::ROM_PAGE_BYTES; ++i)
            if (i >= a.size() || i >= b.size() ? (i < a.size() || i < b.size()) : a[i] != b[i]) ++count;
        std::printf("page %u (0x%05zX-0x%05zX): %d byte%s differ%s\n", page, start, start + romtool::ROM_PAGE_BYTES - 1,
                    count, count == 1 ? "" : "s", count == 1 ? "s" : "");
    }
    const size_t total = (std::max(a.size(), b.size()) + romtool::ROM_PAGE_BYTES - 1) / romtool::ROM_PAGE_BYTES;
    std::printf("%zu of %zu pages differ\n", pages.size(), total);
    return pages.empty() ? ROMTOOL_EXIT_OK : ROMTOOL_EXIT_REFUSED;
}

int boot_test(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (const int refused = check_image(path, bytes)) return refused;
    std::vector<uint8_t> chip(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), CHIP_BYTES));
    chip.resize(CHIP_BYTES, ERASED_BYTE);
    sim::Machine machine(sim::Config{}, std::make_unique<sim::PlainRom>(std::move(chip)));
    const sim::X86CallResult r = sim::x86_far_call(machine, VIDEO_BIOS_SEGMENT, VIDEO_BIOS_ENTRY, VIDEO_BIOS_SEGMENT,
                                                   sim::program_registers(machine));
    const bool returned = r.end == sim::X86CallEnd::Returned;
    if (returned)
        std::printf("%s: the initialisation at C000:0003 returned after %llu instructions, %.6f s of virtual time\n",
                    path.c_str(), static_cast<unsigned long long>(r.instructions), double(r.elapsed_ns) / 1e9);
    else
        std::printf("%s: the initialisation at C000:0003 did not return: %s\n", path.c_str(), sim::describe_stop(r).c_str());
    std::printf("ports:\n");
    for (const auto& [port, use] : r.ports) std::printf("  %04X  %u reads, %u writes\n", port, use.reads, use.writes);
    std::printf("interrupts:\n");
    for (const auto& [number, use] : r.interrupts)
        std::printf("  %02Xh  %u call%s, %s\n", number, use.calls, use.calls == 1 ? "" : "s",
                    use.by_simulator ? "served by the PC's BIOS" : "through the image's own vector");
    if (!r.post_codes.empty()) {
        std::printf("post codes:");
        for (const uint8_t code : r.post_codes) std::printf(" %02X", code);
        std::printf("\n");
    }
    for (const std::string& line : r.debug_output) std::printf("debug: %s\n", line.c_str());
    const uint8_t mode = machine.load<uint8_t>(BDA_ADDR(video_mode));
    std::printf("text screen (video mode %02Xh):\n", mode);
    const host::TextPage page(machine.memory() + machine.video_base(), host::TEXT_PAGE_BYTES);
    std::fputs(host::render_text_page(page).c_str(), stdout);
    return returned ? ROMTOOL_EXIT_OK : ROMTOOL_EXIT_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(USAGE, stdout);
        return ROMTOOL_EXIT_OK;
    }
    if (command == "fix-checksum") return fix_checksum(rest);
    if (command == "diff") return rest.size() == 2 ? diff(rest[0], rest[1]) : usage_error("diff takes two files");
    if (command == "info" || command == "boot-test") {
        if (rest.size() != 1) return usage_error(command + " takes one IMAGE");
        return command == "info" ? info(rest[0]) : boot_test(rest[0]);
    }
    return usage_error("unknown command " + command);
}
