// The disk critical-error box, the handler DOS calls through interrupt 24h and the vector
// stack, against the simulated PC and its DOS.
#include <gtest/gtest.h>
#include <iconv.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "pc/sim/dos/dos.h"
#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"
#include "textwin/bios_services.h"
#include "textwin/forms/critical_error.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/util/dos_query.h"
#include "textwin/window_draw.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;

// The expected texts are written here in UTF-8 and converted on their own, not taken from
// the library's table.
std::string big5(const std::string& utf8) {
    // iconv_open names the target encoding first, so this converter goes from UTF-8 to Big5.
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    std::string in = utf8;
    // Big5 needs at most two bytes a character and UTF-8 at least one, so twice the input is room
    // enough. iconv counts dst_left down as it writes, and the final resize keeps what was
    // written: "磁碟未備妥 !" is 17 bytes in, 38 bytes of room, 12 bytes out.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t src_left = in.size(), dst_left = out.size();
    const size_t converted = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    // EXPECT, because an ASSERT can't be used in a function that returns a value.
    EXPECT_NE(converted, size_t(-1)) << utf8;
    out.resize(out.size() - dst_left);
    return out;
}

// None stands for a disk error and yields a null header pointer; the other two differ in bit 15 of
// the attribute word, which DOS sets for character devices.
enum class Device { None, Character, Block };

// A device header in far memory: attribute word at 4, the 8-byte name at 10.
pc::FarPtr device_header(Device kind, const char* name) {
    if (kind == Device::None) return pc::far_ptr(0, 0);
    const pc::FarPtr header = pc::far_alloc(18);
    pc::poke16(pc::far_add_in_segment(header, 4), kind == Device::Character ? 0x8000 : 0x0000);
    // Copies eight bytes whatever the string's length, so callers pass a name padded with blanks
    // to eight.
    pc::far_write(pc::far_add_in_segment(header, 10), name, 8);
    return header;
}

// The box's first row; its three text lines follow on rows 11 to 13.
constexpr int BOX_TOP = 10;
constexpr uint8_t BOX_ATTR = 0x40;

// Each case opens the box on a patterned screen, inspects it while it waits for a key, then
// answers it and checks that the screen came back.
TEST(CriticalErrorPrompt, TextsWidthAndTheTwoLowerCaseKeys) {
    struct Case {
        const char* name;
        // As DOS passes them to interrupt 24h: AL is the drive counted from A = 0, bit 0 of AH
        // marks a write and bit 15 of AX an error that is no disk transfer. So 0x0102 is a write
        // on drive C.
        uint16_t ax, di;
        Device device;
        // Keys ahead of the accepted one must be swallowed without effect: in "A<Enter>R<Esc>a"
        // the final lower-case a alone gives the answer.
        const char* keys;
        int16_t result;
        std::string error, detail;
        // The longest line in bytes plus 4. The prompt has 18, giving 22; the PRN line has 21,
        // giving 25; the FAT line has 20, giving 24.
        int width;
    };
    const Case cases[] = {
        {.name = "drive B not ready on a read",
         .ax = 0x0001,
         .di = 0x0002,
         .device = Device::None,
         .keys = "A<Enter>R<Esc>a",
         .result = 1,
         .error = "磁碟未備妥 !",
         .detail = "磁碟機B讀取錯誤 !",
         .width = 22},
        {.name = "drive C write-protected on a write",
         .ax = 0x0102,
         .di = 0x0000,
         .device = Device::None,
         .keys = "xr",
         .result = 0,
         .error = "磁碟防寫 !",
         .detail = "磁碟機C寫出錯誤 !",
         .width = 22},
        {.name = "the code is DI's low nibble",
         .ax = 0x0000,
         .di = 0x1A0B,
         .device = Device::None,
         .keys = "r",
         .result = 0,
         .error = "讀取錯誤 !",
         .detail = "磁碟機A讀取錯誤 !",
         .width = 22},
        {.name = "printer out of paper",
         .ax = 0x8000,
         .di = 0x0009,
         .device = Device::Character,
         .keys = "r",
         .result = 0,
         .error = "印表機缺紙 !",
         .detail = "裝置PRN     存取錯誤!",
         .width = 25},
        {.name = "a block device: the FAT copy",
         .ax = 0x8000,
         .di = 0x000C,
         .device = Device::Block,
         .keys = "a",
         .result = 1,
         .error = "一般錯誤 !",
         .detail = "FAT的記憶體備份有錯!",
         .width = 24},
        {.name = "a code without a text is a general failure",
         .ax = 0x0003,
         .di = 0x000E,
         .device = Device::None,
         .keys = "a",
         .result = 1,
         .error = "一般錯誤 !",
         .detail = "磁碟機D讀取錯誤 !",
         .width = 22},
    };
    const std::string prompt = big5("放棄按 A, 重試按 R");
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        const pc::FarPtr device = device_header(c.device, "PRN     ");
        // A pattern, not a blank screen, so that a box which failed to restore what it covered
        // would show.
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        // Centred with integer division: width 22 starts at column 29, width 25 at column 27.
        const int left = (80 - c.width) / 2;
        const std::vector<std::string> lines = {big5(c.error), big5(c.detail), prompt};
        bool waited = false;
        // The prompt returns once it is answered, so its box can be inspected only from inside the
        // wait. The flag proves that these checks ran at all.
        pc.when_waiting([&] {
            waited = true;
            // A cell holds the attribute in its high byte and the character in its low byte:
            // 0x0020 is a blank with attribute 0.
            EXPECT_EQ(pc.cell(0, 0), 0x0020) << "its own take-over blanks the screen in black";
            EXPECT_EQ(pc.attrs(BOX_TOP, left, c.width), std::vector<uint8_t>(c.width, BOX_ATTR)) << "no frame drawn";
            EXPECT_EQ(pc.attr(BOX_TOP, left - 1), 0x00);
            EXPECT_EQ(pc.attr(BOX_TOP, left + c.width), 0x00) << "the box is " << c.width << " wide";
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE("line " + std::to_string(i));
                // A two-byte Big5 character fills two cells, so the byte length is also the number
                // of columns to read.
                EXPECT_EQ(pc.text(BOX_TOP + 1 + i, left + 1, int(lines[i].size())), lines[i]);
                EXPECT_EQ(pc.attr(BOX_TOP + 1 + i, left + 1), BOX_ATTR);
            }
            // Typed last, so the box is still up during the checks above.
            pc.type(c.keys);
        });
        // Neither answer, 0 for retry or 1 for abandon, so a call that set nothing would be
        // noticed.
        int16_t result = -9;
        with_keys([&] { result = critical_error_prompt(c.ax, c.di, device); });
        EXPECT_TRUE(waited);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(pc.keys_left());
        EXPECT_EQ(last_error_ax, c.ax);
        EXPECT_EQ(last_error_di, c.di);
        EXPECT_EQ(pc.screen(), before) << "the screen as the box found it";
        EXPECT_EQ(window_list_head, nullptr) << "its own take-over is given back";
    });
}

// The counterpart of the case above: with the screen already opened by the application, the box
// must neither blank it nor close it.
TEST(CriticalErrorPrompt, OverTheApplicationsWindowLeavesItCurrent) {
    Pc pc;
    pc.fill_pattern();
    screen_open(0, 7, 0);
    Window* w = nullptr;
    // Tag and value pairs, which WIN_END must close.
    window_create(&w, WIN_TOP, 2, WIN_LEFT, 5, WIN_HEIGHT, 20, WIN_WIDTH, 60, WIN_ATTR, 0x1E, WIN_END);
    window_show(w);
    // Taken after window_show, so the window itself is part of what must come back.
    const std::vector<uint16_t> before = pc.screen();
    bool waited = false;
    pc.when_waiting([&] {
        waited = true;
        EXPECT_EQ(pc.cell(0, 0), window_test::Pc::pattern(0, 0)) << "nothing blanked";
        // The same error as the first case above, so the box is 22 wide from column 29, and column
        // 30 is its first text column.
        EXPECT_EQ(pc.attr(BOX_TOP + 1, 30), BOX_ATTR);
        pc.type("r");
    });
    with_keys([&] { EXPECT_EQ(critical_error_prompt(0x0001, 0x0002, pc::far_ptr(0, 0)), 0); });
    EXPECT_TRUE(waited);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_EQ(current_window, w);
}

TEST(VectorStack, PushesAreRefusedPastTenAndPopsUnwindNewestFirst) {
    Pc pc;
    const pc::FarPtr original = get_vector(0x60);
    // Each push gets its own offset, so the installed vector tells which entry is on top: 9 after
    // ten pushes, 8 after one pop.
    for (uint16_t i = 0; i < VECTOR_STACK_SIZE; ++i) ASSERT_EQ(vector_push(0x60, pc::far_ptr(0x1000, i)), 0);
    EXPECT_EQ(vector_push(0x60, pc::far_ptr(0x2000, 0)), -1) << "the eleventh";
    EXPECT_EQ(get_vector(0x60).seg, 0x1000) << "a refused push installs nothing";
    EXPECT_EQ(get_vector(0x60).off, VECTOR_STACK_SIZE - 1);
    vector_pop();
    EXPECT_EQ(get_vector(0x60).off, VECTOR_STACK_SIZE - 2);
    vector_pop_all();
    EXPECT_EQ(vector_top, vector_stack);
    EXPECT_EQ(get_vector(0x60).seg, original.seg);
    EXPECT_EQ(get_vector(0x60).off, original.off);
    // The stack is already empty here; a pop that went below its base would move vector_top or
    // install a stray vector.
    vector_pop();
    EXPECT_EQ(get_vector(0x60).seg, original.seg) << "popping an empty stack changes nothing";
    EXPECT_EQ(vector_top, vector_stack);
}

TEST(VectorStack, TheCriticalErrorHandlerTakesTheBoxsMemoryWithItsFirstPushAndGivesItBackWithItsLast) {
    {
        Pc pc;
        // The baseline: the figures below are drops in free memory measured from here.
        const uint32_t free_before = heap_free_total();
        const pc::FarPtr entry = pc::critical_error_entry(critical_error_handler);
        ASSERT_EQ(vector_push(VECTOR_CRITICAL_ERROR, entry), 0);
        const uint32_t reserved = free_before - heap_free_total();
        // A text screen of 80 by 25 cells at two bytes each is 4,000 bytes.
        EXPECT_GE(reserved, 8000u) << "two screens' worth";
        ASSERT_EQ(vector_push(VECTOR_CRITICAL_ERROR, entry), 0);
        EXPECT_EQ(free_before - heap_free_total(), reserved) << "once only";
        vector_pop();
        EXPECT_EQ(free_before - heap_free_total(), reserved) << "one handler still installed";
        vector_pop();
        // Free again, less the control block DOS merges away at its next allocation.
        EXPECT_GE(heap_free_total() + 16, free_before);
    }
    sim::Config small;
    // Room for one screen at most, so the 8,000 bytes or more that the handler needs can't be had.
    small.far_heap_bytes = 4000;
    Pc pc(small);
    const pc::FarPtr dos_handler = get_vector(VECTOR_CRITICAL_ERROR);
    EXPECT_EQ(vector_push(VECTOR_CRITICAL_ERROR, pc::critical_error_entry(critical_error_handler)), -1);
    EXPECT_EQ(get_vector(VECTOR_CRITICAL_ERROR).seg, dos_handler.seg) << "a handler without its memory is not installed";
    EXPECT_EQ(vector_top, vector_stack);
}

// ---- through DOS ---------------------------------------------------------------------------

// A file of ten bytes in a directory of the test's own.
struct ImageFile {
    // Declared before path, which is built from it: members are initialised in order of
    // declaration.
    testing_support::TempDir dir{"tarnwick_critical"};
    std::string path = dir.path("image.bin");
    ImageFile() { dir.write("image.bin", "0123456789"); }
};

// When the read was abandoned, result still holds the -9 it started with.
struct ReadOutcome {
    bool abandoned;
    int16_t result;
};

// The recovery point set in a frame of its own, so that the jump can clobber nothing of the
// caller's.
ReadOutcome read_or_abandon(const char* path, pc::FarPtr block) {
    // Volatile, because ordinary locals changed after setjmp have no certain value once longjmp
    // has come back.
    volatile bool abandoned = false;
    volatile int16_t result = -9;
    // setjmp gives 0 when first called and non-zero when the handler jumps back. The jump is valid
    // only while this function is still running, so the read is made inside it.
    if (setjmp(recovery_point) == 0)
        result = file_read_block(path, block, 10);
    else
        abandoned = true;
    return {abandoned, result};
}

TEST(CriticalErrorHandler, DosCallsItAbandonJumpsToTheRecoveryPointRetryRetries) {
    struct Case {
        const char* keys;
        bool abandoned;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.keys); };
    // The capital A must be ignored, so "Ar" is a retry.
    testing_support::for_each_case({Case{"a", true}, Case{"Ar", false}}, case_name, [&](const Case& c) {
        ImageFile file;
        Pc pc;
        const pc::FarPtr dos_handler = get_vector(VECTOR_CRITICAL_ERROR);
        ASSERT_EQ(vector_push(VECTOR_CRITICAL_ERROR, pc::critical_error_entry(critical_error_handler)), 0);
        const pc::FarPtr block = pc::far_alloc(16);
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        // Typed ahead, since the box will open in the middle of the DOS call below.
        pc.type(c.keys);
        // Fails one operation, so the retry finds the drive ready and reads the ten bytes.
        pc.m.dos().fail_next_file_operation(sim::DOS_ERROR_NOT_READY);
        const ReadOutcome outcome = read_or_abandon(file.path.c_str(), block);
        EXPECT_EQ(outcome.abandoned, c.abandoned);
        EXPECT_EQ(outcome.result, c.abandoned ? -9 : 0) << "a retry reads the file";
        if (!c.abandoned) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.m.memory() + sim::Machine::physical(block)), 10),
                      "0123456789");
        }
        EXPECT_EQ(last_error_ax, 0x0002) << "a read on the current drive, C";
        EXPECT_EQ(last_error_di, 0x0002) << "drive not ready";
        EXPECT_FALSE(pc.keys_left());
        EXPECT_EQ(pc.screen(), before);
        // Abandoning leaves DOS by a jump instead of a return, so these two bytes would stay set
        // unless they were cleared on the way out.
        const pc::FarPtr flag = critical_flag_address();
        EXPECT_EQ(pc::peek8(flag), 0) << "no critical error in progress";
        EXPECT_EQ(pc::peek8(pc::far_add_in_segment(flag, 1)), 0) << "no DOS call in progress";
        EXPECT_EQ(pc.m.dos().calls_during_critical_error(), 0u) << "the box asked DOS for nothing meanwhile";
        vector_pop_all();
        EXPECT_EQ(get_vector(VECTOR_CRITICAL_ERROR).seg, dos_handler.seg);
        EXPECT_EQ(get_vector(VECTOR_CRITICAL_ERROR).off, dos_handler.off);
    });
}

// The same failure with nothing pushed on the vector: the error code comes back to the caller and
// the typed key stays unread.
TEST(CriticalErrorHandler, DosOwnHandlerFailsTheCall) {
    ImageFile file;
    Pc pc;
    pc.type("a");
    pc.m.dos().fail_next_file_operation(sim::DOS_ERROR_NOT_READY);
    EXPECT_EQ(file_read_block(file.path.c_str(), pc::far_alloc(16), 10), sim::DOS_ERROR_NOT_READY);
    EXPECT_TRUE(pc.keys_left()) << "no box without the handler";
}

}  // namespace
