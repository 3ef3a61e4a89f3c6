// mzlink: turns the ELF file that ld writes with dosrt/dos.ld into a DOS MZ executable:
// the code and data images at their load addresses behind a header that sets SS:SP to the
// data segment's stack and asks for the memory the layout needs (see dosrt/dos.ld).
//   mzlink IN.elf OUT.EXE      prints the sizes of the segments and of the file
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SEGMENT_BYTES = 0x10000;
constexpr uint32_t PARAGRAPH_BYTES = 16;
constexpr uint32_t MZ_PAGE_BYTES = 512;
constexpr uint32_t MZ_HEADER_BYTES = 32;  // the fixed fields, padded to two paragraphs
constexpr uint16_t MZ_MAGIC = 0x5A4D;
constexpr uint16_t MZ_RELOCATIONS_AT = 0x1C;

constexpr uint32_t ELF_PT_LOAD = 1;
constexpr uint32_t ELF_SHT_SYMTAB = 2;
constexpr uint16_t ELF_EM_386 = 3;

struct Fail {
    std::string message;
};

struct Image {
    std::vector<uint8_t> bytes;  // from load address 0: code, then data
    uint32_t entry = 0;
    std::map<std::string, uint32_t> symbols;
};

class ElfReader {
public:
    explicit ElfReader(std::vector<uint8_t> file) : file_(std::move(file)) {}

    uint32_t u32(uint64_t at) const {
        need(at, 4);
        return uint32_t(file_[at]) | uint32_t(file_[at + 1]) << 8 | uint32_t(file_[at + 2]) << 16 |
               uint32_t(file_[at + 3]) << 24;
    }
    uint16_t u16(uint64_t at) const {
        need(at, 2);
        return uint16_t(file_[at] | file_[at + 1] << 8);
    }
    const uint8_t* bytes(uint64_t at, uint64_t count) const {
        need(at, count);
        return file_.data() + at;
    }
    std::string text(uint64_t at) const {
        std::string s;
        for (; at < file_.size() && file_[at] != 0; ++at) s += char(file_[at]);
        return s;
    }

private:
    void need(uint64_t at, uint64_t count) const {
        if (at + count > file_.size()) throw Fail{"truncated ELF file"};
    }
    std::vector<uint8_t> file_;
};

Image read_elf(const ElfReader& elf) {
    if (std::memcmp(elf.bytes(0, 4), "\x7F" "ELF", 4) != 0 || elf.bytes(4, 1)[0] != 1)
        throw Fail{"not a 32-bit ELF file"};
    if (elf.u16(18) != ELF_EM_386) throw Fail{"not an i386 ELF file"};
    Image image;
    image.entry = elf.u32(24);
    const uint32_t phoff = elf.u32(28), shoff = elf.u32(32);
    const uint16_t phentsize = elf.u16(42), phnum = elf.u16(44);
    const uint16_t shentsize = elf.u16(46), shnum = elf.u16(48);

    for (uint16_t i = 0; i < phnum; ++i) {
        const uint64_t ph = phoff + uint64_t(i) * phentsize;
        if (elf.u32(ph) != ELF_PT_LOAD) continue;
        const uint32_t offset = elf.u32(ph + 4), paddr = elf.u32(ph + 12), filesz = elf.u32(ph + 16);
        if (filesz == 0) continue;
        if (image.bytes.size() < uint64_t(paddr) + filesz) image.bytes.resize(uint64_t(paddr) + filesz);
        std::memcpy(image.bytes.data() + paddr, elf.bytes(offset, filesz), filesz);
    }

    for (uint16_t i = 0; i < shnum; ++i) {
        const uint64_t sh = shoff + uint64_t(i) * shentsize;
        if (elf.u32(sh + 4) != ELF_SHT_SYMTAB) continue;
        const uint32_t offset = elf.u32(sh + 16), size = elf.u32(sh + 20), link = elf.u32(sh + 24);
        const uint32_t entsize = elf.u32(sh + 36);
        const uint32_t strtab = elf.u32(shoff + uint64_t(link) * shentsize + 16);
        for (uint32_t at = offset; entsize != 0 && at + entsize <= offset + size; at += entsize)
            image.symbols[elf.text(strtab + elf.u32(at))] = elf.u32(at + 4);
    }
    return image;
}

uint32_t symbol(const Image& image, const char* name) {
    const auto found = image.symbols.find(name);
    if (found == image.symbols.end()) throw Fail{std::string("the linker script defines no ") + name};
    return found->second;
}

uint32_t paragraphs(uint32_t bytes) { return (bytes + PARAGRAPH_BYTES - 1) / PARAGRAPH_BYTES; }

void put16(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    if (value > 0xFFFF) throw Fail{"a header field exceeds 16 bits"};
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

std::vector<uint8_t> make_exe(const Image& image) {
    const uint32_t code_end = symbol(image, "__dos_code_end");
    const uint32_t data_lma = symbol(image, "__dos_data_lma");
    const uint32_t stack_top = symbol(image, "__dos_stack_top");
    const uint32_t heap_min_end = symbol(image, "__dos_heap_min_end");
    if (code_end > SEGMENT_BYTES) throw Fail{"the code exceeds its 64 KB segment"};
    if (heap_min_end > SEGMENT_BYTES) throw Fail{"data, stack and minimum heap exceed their 64 KB segment"};
    if (data_lma % PARAGRAPH_BYTES != 0 || data_lma < code_end) throw Fail{"the data segment does not follow the code"};
    if (image.entry >= code_end) throw Fail{"the entry lies outside the code"};

    const uint32_t image_bytes = std::max<uint32_t>(uint32_t(image.bytes.size()), data_lma);
    const uint32_t file_bytes = MZ_HEADER_BYTES + image_bytes;
    std::vector<uint8_t> out(MZ_HEADER_BYTES, 0);
    put16(out, 0x00, MZ_MAGIC);
    put16(out, 0x02, file_bytes % MZ_PAGE_BYTES);
    put16(out, 0x04, (file_bytes + MZ_PAGE_BYTES - 1) / MZ_PAGE_BYTES);
    put16(out, 0x06, 0);  // no relocations: the start-up takes DS from SS
    put16(out, 0x08, MZ_HEADER_BYTES / PARAGRAPH_BYTES);
    put16(out, 0x0A, paragraphs(data_lma + heap_min_end) - paragraphs(image_bytes));
    put16(out, 0x0C, paragraphs(data_lma + SEGMENT_BYTES) - paragraphs(image_bytes));
    put16(out, 0x0E, data_lma / PARAGRAPH_BYTES);
    put16(out, 0x10, stack_top);
    put16(out, 0x14, image.entry);
    put16(out, 0x16, 0);
    put16(out, 0x18, MZ_RELOCATIONS_AT);
    out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    out.resize(file_bytes, 0);

    std::printf("code %u bytes, data %u bytes in the file, data segment %u bytes with stack and minimum heap, "
                "file %u bytes, memory %u to %u bytes\n",
                unsigned(code_end), unsigned(image_bytes - data_lma), unsigned(heap_min_end), unsigned(file_bytes),
                unsigned(data_lma + heap_min_end), unsigned(data_lma + SEGMENT_BYTES));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mzlink IN.elf OUT.EXE\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw Fail{std::string("cannot read ") + argv[1]};
        const ElfReader elf(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        const std::vector<uint8_t> exe = make_exe(read_elf(elf));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
        if (!out) throw Fail{std::string("cannot write ") + argv[2]};
    } catch (const Fail& fail) {
        std::fprintf(stderr, "mzlink: %s\n", fail.message.c_str());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
