// The DOS housekeeping queries against the simulated DOS's own structures: the process
// prefix's handle table, the system file table's references, the list of lists and the
// memory control block chain of the far heap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/core/util_test_pc.h"
#include "tests/support/table.h"
#include "textwin/bios_services.h"
#include "textwin/util/dos_query.h"

namespace {

// Offsets in the process prefix: the number of handle entries, the far pointer to their table, and
// the 20-byte table the prefix itself holds, where that pointer starts out.
constexpr uint16_t PSP_HANDLE_COUNT = 0x32;
constexpr uint16_t PSP_HANDLE_TABLE = 0x34;
constexpr uint16_t PSP_HOME_TABLE = 0x18;
// Marks a table entry with no open file; an entry in use holds an index into the system file
// table.
constexpr uint8_t HANDLE_FREE = 0xFF;

struct DosPc : util_test::Pc {
    using util_test::Pc::Pc;

    pc::Regs int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        pc::intcall(0x21, r, r);
        return r;
    }
    // Creates a file in the test's directory through DOS; its handle.
    uint16_t create(const std::string& name) {
        // DOS takes the name as a zero-terminated string at DS:DX, so it is copied to far memory
        // with its terminator, hence the + 1.
        const pc::FarPtr text = pc::far_alloc(uint32_t(name.size() + 1));
        pc::far_write(text, name.c_str(), uint16_t(name.size() + 1));
        pc::Regs r;
        r.ax = 0x3C00;
        r.ds = text.seg;
        r.dx = text.off;
        pc::intcall(0x21, r, r);
        pc::far_free(text);
        // With carry set, AX would be an error code and not a handle.
        EXPECT_FALSE(r.carry()) << name;
        return r.ax;
    }
    uint16_t table_count() { return m.load<uint16_t>(psp_address(PSP_HANDLE_COUNT)); }
    // A far pointer is stored offset first, with the segment two bytes on.
    pc::FarPtr table() {
        return pc::FarPtr{m.load<uint16_t>(psp_address(PSP_HANDLE_TABLE + 2)),
                          m.load<uint16_t>(psp_address(PSP_HANDLE_TABLE))};
    }
    // Reads through the prefix's current count and pointer, so it follows the table when it moves
    // or changes size.
    std::vector<uint8_t> entries() {
        std::vector<uint8_t> e;
        for (uint16_t h = 0; h < table_count(); ++h) e.push_back(m.load<uint8_t>(sim::Machine::physical(table()) + h));
        return e;
    }
    // The control block is the paragraph just below the block, with its owner word at offset 1;
    // owner 0 means free. For segment 0x2000 the word is at 0x1FFF1.
    uint16_t mcb_owner(uint16_t block_segment) { return m.load<uint16_t>((uint32_t(block_segment - 1) << 4) + 1); }
};

// ---- file_commit -----------------------------------------------------------------------------

// The stream's descriptor is its DOS handle: standard output, handle 1 on both sides of the
// simulated PC, opened here as a stream of its own on a file, fully buffered as a file's
// stream is.
TEST(FileCommit, TheStreamIsFlushedBeforeTheDuplicateIsClosed) {
    DosPc pc;
    const std::string path = pc.dir.path("OUT.TXT");
    // Empties the test program's own pending output first, so that none of it can end up in
    // OUT.TXT.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Checked before handle 1 is redirected, so a failure here leaves standard output as it was.
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, 1);
    ::close(file);
    FILE* stream = ::fdopen(1, "w");
    const std::vector<uint8_t> before = pc.entries();
    std::fputs("abc", stream);
    // The file is read before and after the commit, to tell bytes still buffered from bytes
    // written.
    const std::string held = pc.dir.read("OUT.TXT");
    const int16_t result = file_commit(stream);
    const std::string committed = pc.dir.read("OUT.TXT");
    const std::vector<uint8_t> after = pc.entries();
    std::fputs("d", stream);  // the stream stays open
    // This closes handle 1 too; the saved duplicate then brings the real standard output back.
    std::fclose(stream);
    ::dup2(saved, 1);
    ::close(saved);

    // The checks wait until standard output is restored, since a failure message printed earlier
    // would go into the file under test.
    EXPECT_EQ(held, "") << "the bytes wait in the stream's buffer";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(committed, "abc") << "flushed first";
    EXPECT_EQ(after, before) << "no handle left behind";
    EXPECT_EQ(pc.dir.read("OUT.TXT"), "abcd");
}

// A stream whose every write fails, as on a full disk.
ssize_t refuse_write(void*, const char*, size_t) { return -1; }

TEST(FileCommit, StreamsThatCannotBeCommitted) {
    struct Case {
        const char* name;
        bool stream;
        bool writes;       // its bytes reach their place
        // EOF when the stream is null or its flush fails; a DOS error code when the flush worked
        // but the handle can't be duplicated.
        int16_t result;
    };
    const Case cases[] = {
        {"a null stream", false, true, EOF},
        {"a flush that fails: nothing is committed", true, false, EOF},
        {"a stream with no DOS handle", true, true, sim::DOS_ERROR_INVALID_HANDLE},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        DosPc pc;
        char memory[16] = {};
        cookie_io_functions_t refusing = {};
        refusing.write = refuse_write;
        // Neither kind of stream has a descriptor behind it. The memory stream accepts its bytes,
        // so file_commit gets as far as DOS; the cookie stream refuses them, so it stops at the
        // flush.
        FILE* stream = !c.stream ? nullptr
                       : c.writes ? ::fmemopen(memory, sizeof memory, "w")
                                  : ::fopencookie(nullptr, "w", refusing);
        char buffer[64];
        if (stream != nullptr) {
            // Full buffering holds "abc" back until file_commit flushes it. The buffer is declared
            // outside the block because the stream uses it until fclose.
            std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
            std::fputs("abc", stream);
        }
        const std::vector<uint8_t> before = pc.entries();
        EXPECT_EQ(file_commit(stream), c.result);
        EXPECT_EQ(pc.entries(), before);
        if (stream != nullptr) std::fclose(stream);
    });
}

// ---- set_file_handle_limit ---------------------------------------------------------------

TEST(SetFileHandleLimit, FiveOrFewerChangesNothing) {
    const auto case_name = [&](int16_t n) { return testing::PrintToString(n); };
    // 5 is the highest value that is ignored; zero and negative values must be ignored as well.
    testing_support::for_each_case({int16_t(5), int16_t(1), int16_t(0), int16_t(-8)}, case_name, [&](int16_t n) {
        DosPc pc;
        const std::vector<uint8_t> before = pc.entries();
        EXPECT_EQ(set_file_handle_limit(n), HANDLE_LIMIT_DONE);
        EXPECT_EQ(pc.table_count(), 20);
        // The table is still the one inside the prefix, not a far block.
        EXPECT_EQ(pc.table().seg, pc.m.dos().psp_segment());
        EXPECT_EQ(pc.table().off, PSP_HOME_TABLE);
        EXPECT_EQ(pc.entries(), before);
    });
}

TEST(SetFileHandleLimit, LargerTableHoldsTheOpenHandlesAndDosUsesIt) {
    DosPc pc;
    const uint16_t first = pc.create("F0.TXT");
    const std::vector<uint8_t> before = pc.entries();
    ASSERT_EQ(set_file_handle_limit(40), HANDLE_LIMIT_DONE);
    EXPECT_EQ(pc.table_count(), 40);
    // A table in a block of its own starts at offset 0 of the block's segment.
    EXPECT_EQ(pc.table().off, 0);
    EXPECT_EQ(pc.mcb_owner(pc.table().seg), pc.m.dos().psp_segment()) << "a far block of the program's";
    std::vector<uint8_t> expected = before;
    // The 20 old entries are kept in place and the 20 added ones are free.
    expected.resize(40, HANDLE_FREE);
    EXPECT_EQ(pc.entries(), expected);

    // Handles past the prefix's own 20 now open.
    uint16_t last = first;
    // The first file got handle 5, as DOS starts a program with 0 to 4 open, so twenty more end at
    // 25. Handles above 19 have no entry in the prefix's own table.
    for (int i = 1; i <= 20; ++i) last = pc.create("F" + std::to_string(i) + ".TXT");
    EXPECT_EQ(last, 25);
}

TEST(SetFileHandleLimit, ANewTableFreesTheOneBeforeIt) {
    DosPc pc;
    const int32_t free_at_start = dos_free_memory();
    ASSERT_EQ(set_file_handle_limit(40), HANDLE_LIMIT_DONE);
    const pc::FarPtr first_table = pc.table();
    EXPECT_EQ(dos_free_memory(), free_at_start - (3 + 1) * 16) << "40 bytes: 3 paragraphs and their MCB";
    // 30 bytes take 2 paragraphs. With both control blocks counted, the sum below is -64 - 48 +
    // 48, so the total stays 64 bytes under the start: the first table's control block is not
    // given back.
    ASSERT_EQ(set_file_handle_limit(30), HANDLE_LIMIT_DONE);
    EXPECT_EQ(pc.mcb_owner(first_table.seg), 0);
    // The new table's 2 paragraphs and MCB taken, the first table's 3 paragraphs given back.
    EXPECT_EQ(dos_free_memory(), free_at_start - (3 + 1) * 16 - (2 + 1) * 16 + 3 * 16);
    EXPECT_EQ(pc.table_count(), 30);
}

TEST(SetFileHandleLimit, NeverDropsAnOpenHandle) {
    DosPc pc;
    pc.create("A.TXT");
    pc.create("B.TXT");
    const uint16_t highest = pc.create("C.TXT");
    ASSERT_EQ(highest, 7);
    const std::vector<uint8_t> before = pc.entries();
    const auto case_name = [&](int16_t n) { return testing::PrintToString(n); };
    // A table of n entries serves handles 0 to n - 1, so 6 and 7 would both lose open handle 7,
    // while 8 just keeps it.
    testing_support::for_each_case({int16_t(6), int16_t(7)}, case_name, [&](int16_t n) {
        EXPECT_EQ(set_file_handle_limit(n), HANDLE_LIMIT_OPEN_ENTRIES);
        EXPECT_EQ(pc.entries(), before);
    });
    ASSERT_EQ(set_file_handle_limit(8), HANDLE_LIMIT_DONE);
    // Shrinking below the original 20 entries cuts off the free tail and nothing else.
    EXPECT_EQ(pc.entries(), std::vector<uint8_t>(before.begin(), before.begin() + 8));
}

TEST(SetFileHandleLimit, WithoutFarMemoryNothingChanges) {
    // A far heap of no bytes, so the larger table can't be allocated.
    DosPc pc(0);
    const std::vector<uint8_t> before = pc.entries();
    EXPECT_EQ(set_file_handle_limit(40), HANDLE_LIMIT_NO_MEMORY);
    EXPECT_EQ(pc.table_count(), 20);
    EXPECT_EQ(pc.entries(), before);
}

// DOS's own service 67h copies the table into one of its own and frees the library's;
// that block may be someone else's by the library's next call, which must leave it be.
TEST(SetFileHandleLimit, ATableDosReplacedIsNotFreedAgain) {
    DosPc pc;
    ASSERT_EQ(set_file_handle_limit(40), HANDLE_LIMIT_DONE);
    const pc::FarPtr library_table = pc.table();
    ASSERT_EQ(set_handle_count(50), 0);
    EXPECT_EQ(pc.mcb_owner(library_table.seg), 0) << "DOS gave the library's table back";
    // Takes over the very segment the library's table had. If the next call freed that old address
    // again, this block's owner would turn to 0, which the check below would catch.
    const pc::FarPtr someone_else = pc::far_alloc(40);
    ASSERT_EQ(someone_else.seg, library_table.seg) << "first fit takes the freed block";
    ASSERT_EQ(set_file_handle_limit(60), HANDLE_LIMIT_DONE);
    EXPECT_EQ(pc.mcb_owner(someone_else.seg), pc.m.dos().psp_segment());
    EXPECT_EQ(pc.table_count(), 60);
}

// ---- free memory -----------------------------------------------------------------------------

TEST(FreeMemory, DosFreeMemoryIsWholeParagraphsAndShrinksByWhatIsTaken) {
    struct Case {
        const char* name;
        std::optional<uint32_t> far_heap_bytes;
    };
    const Case cases[] = {{"all conventional memory", std::nullopt}, {"a far heap of 64 KB", 65536}};
    testing_support::for_each_case(cases, [&](const Case& c) {
        DosPc pc(c.far_heap_bytes);
        const int32_t at_start = dos_free_memory();
        ASSERT_GT(at_start, 0);
        EXPECT_EQ(at_start % 16, 0);
        // An exact figure is known only where the case sets the heap's size.
        if (c.far_heap_bytes) {
            EXPECT_EQ(at_start, int32_t(*c.far_heap_bytes));
        }
        EXPECT_EQ(heap_free_total(), uint32_t(at_start));

        // 1,000 bytes round up to 63 paragraphs, or 1,008 bytes; with the control block, 1,024 are
        // gone. Freeing returns the 1,008 and leaves 16 missing.
        const pc::FarPtr block = pc::far_alloc(1000);
        ASSERT_FALSE(pc::is_null(block));
        const int32_t taken = dos_free_memory();
        EXPECT_EQ(taken % 16, 0);
        EXPECT_EQ(taken, at_start - (63 + 1) * 16) << "1,000 bytes: 63 paragraphs and their MCB";
        EXPECT_EQ(heap_free_total(), uint32_t(taken));
        pc::far_free(block);
        EXPECT_EQ(dos_free_memory(), at_start - 16) << "the MCB stays until DOS joins the free blocks";
    });
}

TEST(FreeMemory, BrokenChainIsMinusOneAndTheHeapWalkStopsThere) {
    DosPc pc;
    const pc::FarPtr a = pc::far_alloc(160), b = pc::far_alloc(160);
    pc::far_free(a);  // a free block of 10 paragraphs before the break
    // A control block begins with 'M', or 'Z' for the last in the chain. 'X' is neither, so the
    // chain breaks at b.
    pc.m.store<uint8_t>(uint32_t(b.seg - 1) << 4, 'X');
    EXPECT_EQ(dos_free_memory(), -1);
    // Unlike dos_free_memory, this keeps what it counted before the break: the 10 paragraphs of a.
    EXPECT_EQ(heap_free_total(), 160u);
}

}  // namespace
