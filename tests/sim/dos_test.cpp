// The simulated DOS: the memory control block chain and its allocator, files and handles
// over host files, the handle table's growth, the kernel's structures, the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/sim/bios/bda.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/host/host_files.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/printer.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using sim::Machine;

pc::Regs dos_regs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return r;
}

struct Block {
    uint16_t mcb;
    char signature;
    uint16_t owner;
    uint16_t size;
    std::string name;
};

// The simulated PC with DOS, driven through INT 21h; strings and buffers live in the
// program's own block, after its prefix.
class DosPc : public testing_support::SimPc {
public:
    using SimPc::SimPc;

    pc::Regs int21(pc::Regs r) {
        m.software_interrupt(0x21, r);
        return r;
    }
    uint16_t psp() { return m.dos().psp_segment(); }
    uint16_t data_segment() { return uint16_t(psp() + 0x10); }
    uint32_t data(uint16_t offset) { return Machine::physical(pc::FarPtr{data_segment(), offset}); }

    void put(uint16_t offset, std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) m.store<uint8_t>(uint32_t(data(offset) + i), uint8_t(bytes[i]));
    }
    std::string get(uint16_t offset, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(m.load<uint8_t>(uint32_t(data(offset) + i)));
        return s;
    }

    static constexpr uint16_t NAME_AT = 0x0000, BUFFER_AT = 0x0100;

    // A file call with DS:DX at the name, given in DOS form.
    pc::Regs named(uint16_t ax, const std::string& dos_name, uint16_t cx = 0) {
        put(NAME_AT, dos_name);
        put(uint16_t(NAME_AT + dos_name.size()), std::string_view("\0", 1));
        pc::Regs r = dos_regs(ax, 0, cx, NAME_AT);
        r.ds = data_segment();
        return int21(r);
    }
    pc::Regs create(const std::string& dos_name) { return named(0x3C00, dos_name); }
    pc::Regs open(const std::string& dos_name, uint8_t mode) { return named(uint16_t(0x3D00 | mode), dos_name); }
    pc::Regs write(uint16_t handle, std::string_view bytes) {
        put(BUFFER_AT, bytes);
        pc::Regs r = dos_regs(0x4000, handle, uint16_t(bytes.size()), BUFFER_AT);
        r.ds = data_segment();
        return int21(r);
    }
    pc::Regs read(uint16_t handle, uint16_t n) {
        pc::Regs r = dos_regs(0x3F00, handle, n, BUFFER_AT);
        r.ds = data_segment();
        return int21(r);
    }
    pc::Regs seek(uint16_t handle, uint8_t origin, int32_t offset) {
        return int21(dos_regs(uint16_t(0x4200 | origin), handle, uint16_t(uint32_t(offset) >> 16), uint16_t(offset)));
    }
    pc::Regs close(uint16_t handle) { return int21(dos_regs(0x3E00, handle)); }

    pc::Regs allocate(uint16_t paragraphs) { return int21(dos_regs(0x4800, paragraphs)); }
    pc::Regs free(uint16_t segment) {
        pc::Regs r = dos_regs(0x4900);
        r.es = segment;
        return int21(r);
    }
    pc::Regs resize(uint16_t segment, uint16_t paragraphs) {
        pc::Regs r = dos_regs(0x4A00, paragraphs);
        r.es = segment;
        return int21(r);
    }

    pc::FarPtr list_of_lists() {
        const pc::Regs r = int21(dos_regs(0x5200));
        return pc::FarPtr{r.es, r.bx};
    }
    uint16_t mcb_owner(uint16_t segment) { return m.load<uint16_t>(uint32_t(segment - 1) * 16 + 1); }
    uint16_t mcb_size(uint16_t segment) { return m.load<uint16_t>(uint32_t(segment - 1) * 16 + 3); }

    // The chain as a program walks it: from the word before the list of lists to the 'Z'.
    std::vector<Block> chain() {
        const pc::FarPtr lol = list_of_lists();
        std::vector<Block> blocks;
        uint32_t seg = m.load<uint16_t>(Machine::physical(lol) - 2);
        while (seg < 0xA000 && blocks.size() < 1000) {
            const uint32_t a = seg * 16;
            Block b{uint16_t(seg), char(m.load<uint8_t>(a)), m.load<uint16_t>(a + 1), m.load<uint16_t>(a + 3), ""};
            for (int i = 0; i < 8 && m.load<uint8_t>(a + 8 + i); ++i) b.name += char(m.load<uint8_t>(a + 8 + i));
            blocks.push_back(b);
            if (b.signature != 'M') break;
            seg += b.size + 1u;
        }
        return blocks;
    }

    // The handle table through the prefix's pointer and size, as DOS reaches it.
    uint16_t jft_size() { return m.load<uint16_t>(uint32_t(psp()) * 16 + 0x32); }
    pc::FarPtr jft_pointer() {
        const uint32_t p = uint32_t(psp()) * 16 + 0x34;
        return pc::FarPtr{m.load<uint16_t>(p + 2), m.load<uint16_t>(p)};
    }
    uint8_t jft(uint16_t handle) { return m.load<uint8_t>(Machine::physical(jft_pointer()) + handle); }

    // Entry `index` of the system file table, walking its tables from the list of lists.
    uint32_t sft_entry(unsigned index) {
        const uint32_t lol = Machine::physical(list_of_lists());
        pc::FarPtr table{m.load<uint16_t>(lol + 6), m.load<uint16_t>(lol + 4)};
        while (table.off != 0xFFFF) {
            const uint32_t a = Machine::physical(table);
            const unsigned count = m.load<uint16_t>(a + 4);
            if (index < count) return a + 6 + index * 0x3B;
            index -= count;
            table = pc::FarPtr{m.load<uint16_t>(a + 2), m.load<uint16_t>(a)};
        }
        ADD_FAILURE() << "no SFT entry " << index;
        return 0;
    }
    uint16_t sft_references(unsigned index) { return m.load<uint16_t>(sft_entry(index)); }
    std::string sft_name(unsigned index) {
        std::string s;
        for (int i = 0; i < 11; ++i) s += char(m.load<uint8_t>(sft_entry(index) + 0x20 + i));
        return s;
    }
};

// A fresh directory for the files of one test.
class HostDirectory : public testing_support::TempDir {
public:
    HostDirectory() : TempDir("dos_test") {}
    // The host path in DOS form: a drive, backslashes.
    std::string dos_name(const std::string& file) const {
        std::string name = "C:" + path(file);
        for (char& c : name)
            if (c == '/') c = '\\';
        return name;
    }
};

// ---- memory control blocks --------------------------------------------------------------

TEST(DosMemory, ChainRunsFromTheListOfListsToTheEndOfConventionalMemory) {
    DosPc pc;
    const std::vector<Block> blocks = pc.chain();
    ASSERT_GE(blocks.size(), 3u);
    uint32_t end = blocks.front().mcb;
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(blocks[i].mcb, end) << "blocks follow each other with no gap";
        EXPECT_EQ(blocks[i].signature, i + 1 == blocks.size() ? 'Z' : 'M');
        end += blocks[i].size + 1u;
    }
    EXPECT_EQ(end, 0xA000u) << "the chain covers memory up to 640 KB";

    // The program's block: its prefix right after the MCB, its name, the prefix's top word.
    const uint16_t psp = pc.psp();
    EXPECT_EQ(pc.mcb_owner(psp), psp);
    EXPECT_EQ(pc.chain()[1].name, "TARNWICK");
    EXPECT_EQ(pc.m.load<uint16_t>(psp * 16u), 0x20CD) << "INT 20h at PSP:0000";
    EXPECT_EQ(pc.m.load<uint16_t>(psp * 16u + 2), psp + pc.mcb_size(psp));
    // Its environment block, owned by it, holding the variables and then the program's path.
    const uint16_t env = pc.m.load<uint16_t>(psp * 16u + 0x2C);
    EXPECT_EQ(pc.mcb_owner(env), psp);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.m.memory() + env * 16u), 8), "COMSPEC=");
    // The rest is the free far heap.
    EXPECT_EQ(blocks.back().owner, 0);
    EXPECT_GT(blocks.back().size * 16u, 500'000u);
}

TEST(DosMemory, FarHeapSettingLimitsTheFreeBlockAndDosKeepsTheRest) {
    struct Case {
        uint32_t bytes;
        uint16_t free_paragraphs;
    };
    const Case cases[] = {
        {100'000, 6250},
        {100'015, 6250},  // rounded down to whole paragraphs
        {16, 1},
        {0, 0},
    };
    const auto case_name = [&](const Case& c) { return "far heap " + std::to_string(c.bytes); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        sim::Config config;
        config.far_heap_bytes = c.bytes;
        DosPc pc(config);
        const std::vector<Block> blocks = pc.chain();
        ASSERT_GE(blocks.size(), 2u);
        const Block& heap = blocks[blocks.size() - 2];
        const Block& kept = blocks.back();
        EXPECT_EQ(heap.owner, 0);
        EXPECT_EQ(heap.size, c.free_paragraphs);
        EXPECT_EQ(kept.signature, 'Z');
        EXPECT_EQ(kept.owner, 8);
        EXPECT_EQ(kept.name, "SC");
        EXPECT_EQ(kept.mcb + kept.size + 1u, 0xA000u);

        const pc::Regs too_much = pc.allocate(uint16_t(c.free_paragraphs + 1));
        EXPECT_TRUE(too_much.carry());
        EXPECT_EQ(too_much.ax, sim::DOS_ERROR_INSUFFICIENT_MEMORY);
        EXPECT_EQ(too_much.bx, c.free_paragraphs);
        if (c.free_paragraphs) {
            EXPECT_FALSE(pc.allocate(c.free_paragraphs).carry());
        }
    });
}

TEST(DosMemory, FarHeapSettingAboveWhatIsFreeGivesAllOfIt) {
    sim::Config config;
    config.far_heap_bytes = 640 * 1024;
    DosPc limited(config);
    DosPc unlimited;
    EXPECT_EQ(limited.chain().back().owner, 0);
    EXPECT_EQ(limited.chain().back().size, unlimited.chain().back().size);
}

TEST(DosMemory, AllocationSplitsTheFreeBlockAndFailureReportsTheLargest) {
    DosPc pc;
    const uint16_t free_before = pc.chain().back().size;

    const pc::Regs a = pc.allocate(0x100);
    ASSERT_FALSE(a.carry());
    EXPECT_EQ(pc.mcb_owner(a.ax), pc.psp());
    EXPECT_EQ(pc.mcb_size(a.ax), 0x100);
    EXPECT_EQ(pc.chain().back().size, free_before - 0x101) << "the rest after a new MCB stays free";

    const pc::Regs all = pc.allocate(0xFFFF);
    EXPECT_TRUE(all.carry());
    EXPECT_EQ(all.ax, sim::DOS_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(all.bx, free_before - 0x101);
    const pc::Regs largest = pc.allocate(all.bx);
    EXPECT_FALSE(largest.carry()) << "the largest block reported can be had";
}

TEST(DosMemory, AllocationIsFirstFitOverFreedBlocksJoinedOnTheWay) {
    DosPc pc;
    const uint16_t a = pc.allocate(0x80).ax, b = pc.allocate(0x10).ax, c = pc.allocate(0x40).ax;
    pc.allocate(0x10);
    ASSERT_FALSE(pc.free(a).carry());
    ASSERT_FALSE(pc.free(c).carry());

    // A 40h hole fits exactly at C, but the first hole big enough is A's.
    EXPECT_EQ(pc.allocate(0x40).ax, a);
    // A's remaining 3Fh paragraphs and B, once freed, join into one hole of 3Fh + 1 + 10h.
    ASSERT_FALSE(pc.free(b).carry());
    EXPECT_EQ(pc.allocate(0x50).ax, a + 0x41);
    EXPECT_EQ(pc.allocate(0x40).ax, c);
}

TEST(DosMemory, FreeAndResizeRefuseWhatIsNotABlock) {
    DosPc pc;
    const uint16_t a = pc.allocate(0x100).ax;
    const auto case_name = [&](const uint16_t bad) { return "segment " + std::to_string(bad); };
    testing_support::for_each_case({uint16_t(0x1234), uint16_t(a + 1), uint16_t(0)},
                                   case_name, [&](const uint16_t bad) {
        const pc::Regs f = pc.free(bad);
        EXPECT_TRUE(f.carry());
        EXPECT_EQ(f.ax, sim::DOS_ERROR_INVALID_BLOCK);
        const pc::Regs r = pc.resize(bad, 1);
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ax, sim::DOS_ERROR_INVALID_BLOCK);
    });
    EXPECT_EQ(pc.mcb_owner(a), pc.psp()) << "a refused free touches nothing";
}

TEST(DosMemory, ResizeShrinksGrowsAndOnFailureLeavesTheBlockAsLargeAsItCanBe) {
    DosPc pc;
    const uint16_t a = pc.allocate(0x100).ax;
    ASSERT_FALSE(pc.resize(a, 0x40).carry());
    EXPECT_EQ(pc.mcb_size(a), 0x40);
    EXPECT_EQ(pc.allocate(0x20).ax, a + 0x41) << "the cut-off part is free";

    const uint16_t b = pc.allocate(0x100).ax;
    const uint16_t room = uint16_t(pc.chain().back().size + pc.mcb_size(b) + 1);
    const pc::Regs grow = pc.resize(b, 0xFFFF);
    EXPECT_TRUE(grow.carry());
    EXPECT_EQ(grow.ax, sim::DOS_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(grow.bx, room);
    EXPECT_EQ(pc.mcb_size(b), room) << "MS-DOS grows the block as far as it goes";
    EXPECT_EQ(pc.chain().back().mcb, b - 1) << "it is the last block now";

    ASSERT_FALSE(pc.resize(b, 0x10).carry());
    EXPECT_EQ(pc.chain().back().owner, 0);
}

TEST(DosMemory, BrokenChainIsReported) {
    DosPc pc;
    const uint16_t a = pc.allocate(0x10).ax;
    pc.m.store<uint8_t>(uint32_t(a - 1) * 16, 'X');
    const pc::Regs r = pc.allocate(0x10);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, sim::DOS_ERROR_MCB_DESTROYED);
}

// ---- files and handles ------------------------------------------------------------------

TEST(DosFiles, CreateWriteSeekReadCloseRoundTrip) {
    HostDirectory dir;
    DosPc pc;
    const pc::Regs c = pc.create(dir.dos_name("round.bin"));
    ASSERT_FALSE(c.carry()) << "error " << c.ax;
    const uint16_t h = c.ax;
    EXPECT_EQ(h, 5) << "the first handle after the five standard ones";
    const uint8_t index = pc.jft(h);
    EXPECT_EQ(pc.sft_references(index), 1);
    EXPECT_EQ(pc.sft_name(index), "ROUND   BIN");

    const pc::Regs w = pc.write(h, "0123456789");
    ASSERT_FALSE(w.carry());
    EXPECT_EQ(w.ax, 10);
    EXPECT_EQ(pc.m.load<uint32_t>(pc.sft_entry(index) + 0x11), 10u) << "size in the entry";
    EXPECT_EQ(pc.m.load<uint32_t>(pc.sft_entry(index) + 0x15), 10u) << "position in the entry";

    struct Seek {
        uint8_t origin;
        int32_t offset;
        uint32_t position;
    };
    const auto case_name = [&](const Seek& s) {
        return "origin " + std::to_string(s.origin) + " offset " + std::to_string(s.offset);
    };
    testing_support::for_each_case({Seek{0, 2, 2}, Seek{1, 3, 5}, Seek{2, -4, 6}, Seek{1, -6, 0}},
                                   case_name, [&](const Seek& s) {
        const pc::Regs r = pc.seek(h, s.origin, s.offset);
        ASSERT_FALSE(r.carry());
        EXPECT_EQ((uint32_t(r.dx) << 16) | r.ax, s.position);
    });
    ASSERT_FALSE(pc.seek(h, 0, 6).carry());
    const pc::Regs r = pc.read(h, 100);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 4) << "a read stops at the end of the file";
    EXPECT_EQ(pc.get(DosPc::BUFFER_AT, 4), "6789");
    EXPECT_EQ(pc.read(h, 100).ax, 0);

    ASSERT_FALSE(pc.close(h).carry());
    EXPECT_EQ(pc.jft(h), 0xFF);
    EXPECT_EQ(pc.sft_references(index), 0);
    EXPECT_EQ(dir.read("round.bin"), "0123456789");

    const pc::Regs o = pc.open(dir.dos_name("round.bin"), 0);
    ASSERT_FALSE(o.carry());
    EXPECT_EQ(pc.read(o.ax, 3).ax, 3);
    EXPECT_EQ(pc.get(DosPc::BUFFER_AT, 3), "012");
}

TEST(DosFiles, WriteOfNoBytesSetsTheEndAtThePosition) {
    HostDirectory dir;
    DosPc pc;
    const uint16_t h = pc.create(dir.dos_name("cut.txt")).ax;
    pc.write(h, "abcdefgh");
    const auto case_name = [&](const uint32_t position) { return "position " + std::to_string(position); };
    testing_support::for_each_case({3u, 12u}, case_name, [&](const uint32_t position) {
        pc.seek(h, 0, int32_t(position));
        const pc::Regs w = pc.write(h, "");
        ASSERT_FALSE(w.carry());
        EXPECT_EQ(w.ax, 0);
        EXPECT_EQ(std::filesystem::file_size(dir.path("cut.txt")), position);
    });
}

TEST(DosFiles, FullDiskWritesShortWithoutAnError) {
    HostDirectory dir;
    DosPc pc;
    const uint16_t h = pc.create(dir.dos_name("full.txt")).ax;
    testing_support::FileSizeLimit full(2);
    const pc::Regs w = pc.write(h, "abc");
    EXPECT_FALSE(w.carry());
    EXPECT_EQ(w.ax, 2) << "what fitted";
    const pc::Regs again = pc.write(h, "d");
    EXPECT_FALSE(again.carry());
    EXPECT_EQ(again.ax, 0);
}

// DOS has no FIFOs or device nodes: a name that is neither a file nor a directory is as
// absent as a missing file, and opening it never waits for a writer. The card and its state
// are the machine's hardware: refused, and never truncated.
TEST(DosFiles, OnlyRegularFilesOpenAndTheCardIsRefused) {
    HostDirectory dir;
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    dir.write("card.bin", "chip");
    sim::claim_as_hardware(dir.path("card.bin"));
    sim::claim_as_hardware(dir.path("card.bin.state"));
    std::filesystem::create_symlink(dir.path("card.bin"), dir.path("link.bin"));
    DosPc pc;
    struct Case {
        const char* name;
        std::function<pc::Regs()> call;
        uint16_t error;
    };
    const Case cases[] = {
        {"open a FIFO", [&] { return pc.open(dir.dos_name("fifo"), 0); }, sim::DOS_ERROR_FILE_NOT_FOUND},
        {"create over a FIFO", [&] { return pc.create(dir.dos_name("fifo")); }, sim::DOS_ERROR_FILE_NOT_FOUND},
        {"open a device node", [&] { return pc.open("C:\\dev\\null", 2); }, sim::DOS_ERROR_FILE_NOT_FOUND},
        {"create over a device node", [&] { return pc.create("C:\\dev\\null"); }, sim::DOS_ERROR_FILE_NOT_FOUND},
        {"open the card", [&] { return pc.open(dir.dos_name("card.bin"), 0); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"create over the card", [&] { return pc.create(dir.dos_name("card.bin")); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"create over it through a symlink", [&] { return pc.create(dir.dos_name("link.bin")); },
         sim::DOS_ERROR_ACCESS_DENIED},
        {"create its state file", [&] { return pc.create(dir.dos_name("card.bin.state")); },
         sim::DOS_ERROR_ACCESS_DENIED},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        const pc::Regs r = c.call();
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ax, c.error);
    });
    sim::release_hardware_claims();
    EXPECT_EQ(std::filesystem::file_size(dir.path("card.bin")), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir.path("card.bin.state")));
}

TEST(DosFiles, FailuresReturnDosErrorCodes) {
    HostDirectory dir;
    std::filesystem::create_directory(dir.path("sub"));
    dir.write("there.txt", "x");
    DosPc pc;
    const uint16_t read_only = pc.open(dir.dos_name("there.txt"), 0).ax;
    const uint16_t write_only = pc.open(dir.dos_name("there.txt"), 1).ax;

    struct Case {
        const char* name;
        std::function<pc::Regs()> call;
        uint16_t error;
    };
    const Case cases[] = {
        {"open a missing file", [&] { return pc.open(dir.dos_name("none.txt"), 0); }, sim::DOS_ERROR_FILE_NOT_FOUND},
        {"open in a missing directory", [&] { return pc.open(dir.dos_name("nodir\\a.txt"), 0); },
         sim::DOS_ERROR_PATH_NOT_FOUND},
        {"create in a missing directory", [&] { return pc.create(dir.dos_name("nodir\\a.txt")); },
         sim::DOS_ERROR_PATH_NOT_FOUND},
        {"open a directory", [&] { return pc.open(dir.dos_name("sub"), 0); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"create over a directory", [&] { return pc.create(dir.dos_name("sub")); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"open with access code 3", [&] { return pc.open(dir.dos_name("there.txt"), 3); },
         sim::DOS_ERROR_INVALID_ACCESS_CODE},
        {"read a handle never opened", [&] { return pc.read(12, 1); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"read past the table", [&] { return pc.read(20, 1); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"write a handle never opened", [&] { return pc.write(12, "x"); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"close a handle never opened", [&] { return pc.close(13); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"seek a handle never opened", [&] { return pc.seek(14, 0, 0); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"dup a handle never opened", [&] { return pc.int21(dos_regs(0x4500, 15)); }, sim::DOS_ERROR_INVALID_HANDLE},
        {"write a read-only handle", [&] { return pc.write(read_only, "x"); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"read a write-only handle", [&] { return pc.read(write_only, 1); }, sim::DOS_ERROR_ACCESS_DENIED},
        {"seek from origin 3", [&] { return pc.seek(read_only, 3, 0); }, sim::DOS_ERROR_INVALID_FUNCTION},
        {"write to AUX, no serial port", [&] { return pc.write(3, "x"); }, sim::DOS_ERROR_WRITE_FAULT},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        const pc::Regs r = c.call();
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ax, c.error);
    });
    EXPECT_FALSE(pc.close(read_only).carry());
    const pc::Regs twice = pc.close(read_only);
    EXPECT_TRUE(twice.carry());
    EXPECT_EQ(twice.ax, sim::DOS_ERROR_INVALID_HANDLE);
}

TEST(DosFiles, DuplicatesShareOneEntryAndItsPosition) {
    HostDirectory dir;
    DosPc pc;
    const uint16_t h = pc.create(dir.dos_name("dup.txt")).ax;
    const uint8_t index = pc.jft(h);
    const pc::Regs d = pc.int21(dos_regs(0x4500, h));
    ASSERT_FALSE(d.carry());
    const uint16_t copy = d.ax;
    EXPECT_NE(copy, h);
    EXPECT_EQ(pc.jft(copy), index);
    EXPECT_EQ(pc.sft_references(index), 2);

    pc.write(h, "abc");
    pc.write(copy, "def");
    const pc::Regs where = pc.seek(h, 1, 0);
    EXPECT_EQ(where.ax, 6) << "one position for both handles";

    // 46h onto an open handle closes that one's file first.
    const uint16_t other = pc.create(dir.dos_name("other.txt")).ax;
    const uint8_t other_index = pc.jft(other);
    ASSERT_FALSE(pc.int21(dos_regs(0x4600, h, other)).carry());
    EXPECT_EQ(pc.jft(other), index);
    EXPECT_EQ(pc.sft_references(index), 3);
    EXPECT_EQ(pc.sft_references(other_index), 0);

    pc.close(h);
    pc.close(copy);
    EXPECT_EQ(pc.sft_references(index), 1);
    EXPECT_FALSE(pc.write(other, "g").carry()) << "the last name still reaches the file";
    pc.close(other);
    EXPECT_EQ(dir.read("dup.txt"), "abcdefg");

    const pc::Regs past = pc.int21(dos_regs(0x4600, 1, 20));
    EXPECT_TRUE(past.carry());
    EXPECT_EQ(past.ax, sim::DOS_ERROR_INVALID_HANDLE);
}

TEST(DosFiles, StandardHandlesAreTheBootDevices) {
    DosPc pc;
    // stdin, stdout, stderr on CON, stdaux on AUX, stdprn on PRN, as DOS opens them.
    const uint8_t expected[] = {1, 1, 1, 0, 2};
    for (uint16_t h = 0; h < 20; ++h) {
        SCOPED_TRACE("handle " + std::to_string(h));
        EXPECT_EQ(pc.jft(h), h < 5 ? expected[h] : 0xFF);
    }
    EXPECT_EQ(pc.jft_size(), 20);
    EXPECT_EQ(pc.jft_pointer().seg, pc.psp());
    EXPECT_EQ(pc.jft_pointer().off, 0x18);
    EXPECT_EQ(pc.sft_name(0), "AUX        ");
    EXPECT_EQ(pc.sft_name(1), "CON        ");
    EXPECT_EQ(pc.sft_name(2), "PRN        ");
    EXPECT_EQ(pc.sft_references(1), 3);
    EXPECT_EQ(pc.m.load<uint16_t>(pc.sft_entry(1) + 5) & 0x80, 0x80) << "a character device";

    const pc::Regs in = pc.read(0, 10);
    EXPECT_FALSE(in.carry());
    EXPECT_EQ(in.ax, 0) << "standard input reads as end of file";

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const pc::Regs out = pc.write(1, "to stdout");
    const pc::Regs err = pc.write(2, "to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    EXPECT_EQ(out.ax, 9);
    EXPECT_EQ(err.ax, 9);
}

TEST(DosFiles, PrnHandleWritesThroughThePrinter) {
    HostDirectory dir;
    sim::Config config;
    config.printer_path = dir.path("lpt1.out");
    DosPc pc(config);
    const pc::Regs w = pc.write(4, "Report\r\n");
    ASSERT_FALSE(w.carry());
    EXPECT_EQ(w.ax, 8);
    EXPECT_EQ(dir.read("lpt1.out"), "Report\r\n");

    pc.m.printer().set_condition(sim::PrinterCondition::PaperOut, true);
    const pc::Regs out = pc.write(4, "more");
    EXPECT_TRUE(out.carry());
    EXPECT_EQ(out.ax, sim::DOS_ERROR_PAPER_OUT);
    EXPECT_EQ(dir.read("lpt1.out"), "Report\r\n");
}

TEST(DosFiles, HandleTableGrowsIntoADosBlockAndNeverBelowTheOpenHandles) {
    HostDirectory dir;
    dir.write("f.txt", "data");
    DosPc pc;
    std::vector<uint16_t> handles;
    for (;;) {
        const pc::Regs r = pc.open(dir.dos_name("f.txt"), 0);
        if (r.carry()) {
            EXPECT_EQ(r.ax, sim::DOS_ERROR_TOO_MANY_OPEN_FILES);
            break;
        }
        handles.push_back(r.ax);
    }
    EXPECT_EQ(handles.back(), 19) << "the prefix's table is full";
    const uint8_t last_index = pc.jft(19);

    ASSERT_FALSE(pc.int21(dos_regs(0x6700, 40)).carry());
    const pc::FarPtr table = pc.jft_pointer();
    EXPECT_EQ(pc.jft_size(), 40);
    EXPECT_EQ(table.off, 0);
    EXPECT_EQ(pc.mcb_owner(table.seg), pc.psp()) << "a DOS block the program owns";
    EXPECT_GE(pc.mcb_size(table.seg) * 16, 40);
    EXPECT_EQ(pc.jft(1), 1) << "open entries copied";
    EXPECT_EQ(pc.jft(19), last_index);
    EXPECT_EQ(pc.jft(20), 0xFF);

    const pc::Regs more = pc.open(dir.dos_name("f.txt"), 0);
    ASSERT_FALSE(more.carry());
    EXPECT_EQ(more.ax, 20);
    EXPECT_EQ(pc.read(20, 4).ax, 4);

    const auto case_name = [&](const uint16_t wanted) { return "shrink to " + std::to_string(wanted); };
    testing_support::for_each_case({uint16_t(20), uint16_t(15)}, case_name, [&](const uint16_t wanted) {
        const pc::Regs shrink = pc.int21(dos_regs(0x6700, wanted));
        EXPECT_TRUE(shrink.carry());
        EXPECT_EQ(shrink.ax, sim::DOS_ERROR_TOO_MANY_OPEN_FILES);
        EXPECT_EQ(pc.jft_size(), 40);
    });

    pc.close(20);
    ASSERT_FALSE(pc.int21(dos_regs(0x6700, 20)).carry());
    EXPECT_EQ(pc.jft_size(), 20);
    EXPECT_EQ(pc.jft_pointer().seg, pc.psp());
    EXPECT_EQ(pc.jft_pointer().off, 0x18);
    EXPECT_EQ(pc.jft(19), last_index);
    EXPECT_EQ(pc.mcb_owner(table.seg), 0) << "the block is given back";
}

TEST(DosFiles, HandleTableGrowthWithoutMemoryFails) {
    sim::Config config;
    config.far_heap_bytes = 0;
    DosPc pc(config);
    const pc::Regs r = pc.int21(dos_regs(0x6700, 40));
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, sim::DOS_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(pc.jft_size(), 20);
}

TEST(DosFiles, SystemFileTableRunsOutAfterThirtyFiles) {
    HostDirectory dir;
    dir.write("f.txt", "data");
    DosPc pc;
    ASSERT_FALSE(pc.int21(dos_regs(0x6700, 60)).carry());
    unsigned opened = 0;
    pc::Regs r;
    while (!(r = pc.open(dir.dos_name("f.txt"), 0)).carry()) ++opened;
    EXPECT_EQ(r.ax, sim::DOS_ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(opened + 3, 30u) << "FILES=30 less AUX, CON and PRN";
}

TEST(DosFiles, FailHookFailsTheNextFileOperationOnceAndTouchesNothing) {
    HostDirectory dir;
    DosPc pc;
    pc.m.dos().fail_next_file_operation(sim::DOS_ERROR_WRITE_FAULT);
    EXPECT_FALSE(pc.int21(dos_regs(0x3000)).carry()) << "not a file operation: the hook waits";
    const pc::Regs failed = pc.create(dir.dos_name("hooked.txt"));
    EXPECT_TRUE(failed.carry());
    EXPECT_EQ(failed.ax, sim::DOS_ERROR_WRITE_FAULT);
    EXPECT_FALSE(std::filesystem::exists(dir.path("hooked.txt")));

    const pc::Regs next = pc.create(dir.dos_name("hooked.txt"));
    ASSERT_FALSE(next.carry());
    EXPECT_EQ(next.ax, 5) << "the failed call took no handle";

    pc.m.dos().fail_next_file_operation(sim::DOS_ERROR_GENERAL_FAILURE);
    const pc::Regs w = pc.write(next.ax, "abc");
    EXPECT_TRUE(w.carry());
    EXPECT_EQ(w.ax, sim::DOS_ERROR_GENERAL_FAILURE);
    EXPECT_EQ(pc.write(next.ax, "abc").ax, 3);
    pc.close(next.ax);
    EXPECT_EQ(dir.read("hooked.txt"), "abc");
}

// ---- the kernel's structures ------------------------------------------------------------

TEST(DosKernel, VectorsSetAndGet) {
    DosPc pc;
    pc::Regs set = dos_regs(0x2560, 0, 0, 0x5678);
    set.ds = 0x1234;
    EXPECT_FALSE(pc.int21(set).carry());
    EXPECT_EQ(pc.m.load<uint32_t>(0x60 * 4), 0x12345678u);
    const pc::Regs get = pc.int21(dos_regs(0x3560));
    EXPECT_FALSE(get.carry());
    EXPECT_EQ(get.es, 0x1234);
    EXPECT_EQ(get.bx, 0x5678);

    // DOS's own vectors point into its data segment; the prefix keeps 22h-24h as they were.
    const pc::Regs int24 = pc.int21(dos_regs(0x3524));
    EXPECT_EQ(int24.es, pc.list_of_lists().seg);
    EXPECT_EQ(pc.m.load<uint32_t>(pc.psp() * 16u + 0x12), (uint32_t(int24.es) << 16) | int24.bx);
}

TEST(DosKernel, InDosFlagWithTheCriticalErrorFlagBeforeIt) {
    DosPc pc;
    const pc::Regs r = pc.int21(dos_regs(0x3400));
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.es, pc.list_of_lists().seg) << "in the DOS data segment";
    const uint32_t indos = Machine::physical(pc::FarPtr{r.es, r.bx});
    EXPECT_EQ(pc.m.load<uint8_t>(indos), 0) << "no DOS call in progress";
    EXPECT_EQ(pc.m.load<uint8_t>(indos - 1), 0) << "no critical error in progress";
}

TEST(DosKernel, ListOfListsLeadsToTheFileTableAndDevices) {
    DosPc pc;
    const uint32_t lol = Machine::physical(pc.list_of_lists());
    // CON device pointer at +0Ch, the NUL device header inline at +22h.
    const pc::FarPtr con{pc.m.load<uint16_t>(lol + 0x0E), pc.m.load<uint16_t>(lol + 0x0C)};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.m.memory() + Machine::physical(con) + 10), 8),
              "CON     ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.m.memory() + lol + 0x22 + 10), 8), "NUL     ");
    // The SFT entry of handle 1 names the CON header as its device.
    const uint32_t entry = pc.sft_entry(pc.jft(1));
    EXPECT_EQ(pc.m.load<uint16_t>(entry + 7), con.off);
    EXPECT_EQ(pc.m.load<uint16_t>(entry + 9), con.seg);
}

TEST(DosKernel, VersionPspAndUnknownFunctions) {
    DosPc pc;
    const pc::Regs v = pc.int21(dos_regs(0x3000));
    EXPECT_FALSE(v.carry());
    EXPECT_EQ(v.al(), 6);
    EXPECT_EQ(v.ah(), 22);
    EXPECT_EQ(v.bh(), 0xFF);

    const pc::Regs p = pc.int21(dos_regs(0x6200));
    EXPECT_FALSE(p.carry());
    EXPECT_EQ(p.bx, pc.psp());

    const auto case_name = [&](const uint16_t ax) { return "ax " + std::to_string(ax); };
    testing_support::for_each_case({uint16_t(0x0141), uint16_t(0x9977)}, case_name, [&](const uint16_t ax) {
        const pc::Regs r = pc.int21(dos_regs(ax));
        EXPECT_TRUE(r.carry()) << "the preset carry stays";
        EXPECT_EQ(r.al(), 0);
        EXPECT_EQ(r.ah(), ax >> 8);
    });
}

// ---- the clock ------------------------------------------------------------------------------

TEST(DosClock, TimeFromTheTickCount) {
    struct Case {
        uint32_t ticks;
        uint8_t hour, minute, second, hundredths;
    };
    const Case cases[] = {
        {.ticks = 0, .hour = 0, .minute = 0, .second = 0, .hundredths = 0},                    // midnight
        // 18 ticks: just short of a second
        {.ticks = 18, .hour = 0, .minute = 0, .second = 0, .hundredths = 98},
        {.ticks = 19, .hour = 0, .minute = 0, .second = 1, .hundredths = 4},
        // the hour turns between these two
        {.ticks = 65'543, .hour = 0, .minute = 59, .second = 59, .hundredths = 98},
        {.ticks = 65'544, .hour = 1, .minute = 0, .second = 0, .hundredths = 3},
        {.ticks = sim::BIOS_TICKS_PER_DAY - 1, .hour = 23, .minute = 59, .second = 59, .hundredths = 94},
    };
    DosPc pc;
    const auto case_name = [&](const Case& c) { return "ticks " + std::to_string(c.ticks); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        pc.m.store<uint32_t>(BDA_ADDR(timer_ticks), c.ticks);
        const pc::Regs r = pc.int21(dos_regs(0x2C00));
        EXPECT_FALSE(r.carry());
        EXPECT_EQ(r.ch(), c.hour);
        EXPECT_EQ(r.cl(), c.minute);
        EXPECT_EQ(r.dh(), c.second);
        EXPECT_EQ(r.dl(), c.hundredths);
    });
}

TEST(DosClock, MidnightFlagMovesTheDateOnOnce) {
    struct Case {
        uint16_t year;
        uint8_t month, day;
        uint16_t next_year;
        uint8_t next_month, next_day, next_weekday;  // 0 = Sunday
    };
    const Case cases[] = {
        {.year = 2024, .month = 2, .day = 28, .next_year = 2024, .next_month = 2, .next_day = 29, .next_weekday = 4},
        {.year = 2023, .month = 2, .day = 28, .next_year = 2023, .next_month = 3, .next_day = 1, .next_weekday = 3},
        {.year = 1999, .month = 12, .day = 31, .next_year = 2000, .next_month = 1, .next_day = 1, .next_weekday = 6},
        {.year = 1980, .month = 1, .day = 1, .next_year = 1980, .next_month = 1, .next_day = 2, .next_weekday = 3},
    };
    for (const bool through_time : {false, true}) {
        const auto case_name = [&](const Case& c) {
            return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) +
                   (through_time ? " seen by 2Ch" : " seen by 2Ah");
        };
        testing_support::for_each_case(cases, case_name, [&](const Case& c) {
            DosPc pc;
            ASSERT_TRUE(pc.m.dos().set_date(c.year, c.month, c.day));
            pc.m.store<uint8_t>(BDA_ADDR(timer_rollover), 1);
            if (through_time) {
                pc.int21(dos_regs(0x2C00));
                EXPECT_EQ(pc.m.load<uint8_t>(BDA_ADDR(timer_rollover)), 0) << "the time read saw midnight";
            }
            const pc::Regs r = pc.int21(dos_regs(0x2A00));
            EXPECT_FALSE(r.carry());
            EXPECT_EQ(r.cx, c.next_year);
            EXPECT_EQ(r.dh(), c.next_month);
            EXPECT_EQ(r.dl(), c.next_day);
            EXPECT_EQ(r.al(), c.next_weekday);
            EXPECT_EQ(pc.m.load<uint8_t>(BDA_ADDR(timer_rollover)), 0) << "DOS clears the flag";
            EXPECT_EQ(pc.int21(dos_regs(0x2A00)).dl(), c.next_day) << "and moves the date on once";
        });
    }
}

TEST(DosClock, TheBiosTickPassingMidnightMovesTheDate) {
    DosPc pc;
    ASSERT_TRUE(pc.m.dos().set_date(2023, 12, 31));
    pc.m.store<uint32_t>(BDA_ADDR(timer_ticks), sim::BIOS_TICKS_PER_DAY - 2);
    pc.m.advance(200'000'000);  // a few ticks
    const pc::Regs date = pc.int21(dos_regs(0x2A00));
    EXPECT_EQ(date.cx, 2024);
    EXPECT_EQ(date.dh(), 1);
    EXPECT_EQ(date.dl(), 1);
    EXPECT_EQ(pc.int21(dos_regs(0x2C00)).ch(), 0);
}

TEST(DosClock, SetDateRefusesDatesDosCannotHold) {
    struct Case {
        uint16_t year;
        uint8_t month, day;
    };
    DosPc pc;
    ASSERT_TRUE(pc.m.dos().set_date(2000, 6, 15));
    const auto case_name = [&](const Case& c) {
        return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
    };
    testing_support::for_each_case({Case{2023, 2, 29}, Case{1979, 12, 31}, Case{2100, 1, 1}, Case{2020, 13, 1},
                                    Case{2020, 4, 31}, Case{2020, 1, 0}}, case_name, [&](const Case& c) {
        EXPECT_FALSE(pc.m.dos().set_date(c.year, c.month, c.day));
    });
    EXPECT_TRUE(pc.m.dos().set_date(2099, 12, 31));
    EXPECT_EQ(pc.int21(dos_regs(0x2A00)).cx, 2099);
}

TEST(DosClock, StartsAtTheHostsLocalTime) {
    const time_t before = std::time(nullptr);
    DosPc pc;
    const pc::Regs date = pc.int21(dos_regs(0x2A00));
    const pc::Regs time = pc.int21(dos_regs(0x2C00));
    const time_t after = std::time(nullptr);
    const long dos_seconds = time.ch() * 3600L + time.cl() * 60L + time.dh();
    bool matched = false;
    for (const time_t t : {before, after}) {
        std::tm local{};
        localtime_r(&t, &local);
        const long host_seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
        matched = matched || (date.cx == local.tm_year + 1900 && date.dh() == local.tm_mon + 1 &&
                              date.dl() == local.tm_mday && std::labs(dos_seconds - host_seconds) <= 1);
    }
    EXPECT_TRUE(matched) << "DOS says " << date.cx << "-" << int(date.dh()) << "-" << int(date.dl()) << " "
                         << dos_seconds << " s";
}

}  // namespace
