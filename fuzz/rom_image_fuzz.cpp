// Any ROM file: the header, PCI data structure and string readers read only inside the
// file, describe only images that lie in it, and fix-checksum, when it succeeds, leaves an
// image whose bytes sum to 0 and every other byte as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "optionrom/rom_image.h"
#include "tests/support/temp_dir.h"
#include "tools/romtool/commands.h"

namespace {

// The input as a file's bytes; a read past its end is a fault.
class FuzzBytes final : public optionrom::RomBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(uint32_t(size)) {}
    uint32_t size() const override { return size_; }
    uint8_t at(uint32_t offset) const override {
        if (offset >= size_) std::abort();
        return data_[offset];
    }

private:
    const uint8_t* data_;
    uint32_t size_;
};

std::string path;
int quiet = -1;  // /dev/null, for the commands' standard error

std::vector<uint8_t> read_file() {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const testing_support::TempDir dir("tarnwick-fuzz-rom");  // removed at exit
    path = dir.path("image.rom");
    // The commands report on standard output and error; libFuzzer's own report stays on
    // standard error, which is silenced only while a command runs.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    quiet = ::open("/dev/null", O_WRONLY);
    if (quiet < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > romtool::ROM_FILE_MAX_BYTES) return 0;
    const FuzzBytes file(data, size);
    optionrom::RomImage images[optionrom::ROM_MAX_IMAGES];
    const size_t count = optionrom::images_in(file, images);
    if (count > optionrom::ROM_MAX_IMAGES) std::abort();
    for (size_t i = 0; i < count; ++i) {
        const optionrom::RomImage& image = images[i];
        if (image.offset >= file.size() && file.size() > 0) std::abort();
        if (image.complete && image.offset + image.length() > file.size()) std::abort();
        if ((image.pci_state == PCI_DATA_CUT_OFF || image.has_pci()) && image.pci_offset + 4 > file.size()) std::abort();
        if (image.has_pci() && image.pci_offset + image.pci.structure_length > file.size()) std::abort();
        optionrom::identification_strings(file, image, [](const char*, void*) {}, nullptr);
    }
    optionrom::byte_sum(file, 0, file.size());

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    char program[] = "romtool", command[] = "fix-checksum";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char* argv[] = {program, command, name.data(), nullptr};
    const int saved_stderr = ::dup(STDERR_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    const int result = romtool::romtool_main(3, argv, nullptr);
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
    if (result != romtool::ROMTOOL_EXIT_OK) return 0;

    const std::vector<uint8_t> fixed = read_file();
    if (fixed.size() != size || size < ROM_HEADER_BYTES) std::abort();
    uint8_t sum = 0;
    size_t changed = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = uint8_t(sum + fixed[i]);
        changed += fixed[i] != data[i];
    }
    if (sum != 0 || changed > 1 || uint32_t(data[2]) * ROM_UNIT_BYTES != size) std::abort();
    return 0;
}
