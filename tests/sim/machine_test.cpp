// The simulated PC's glue: the memory map, the keyboard's notion of a program waiting, the
// video BIOS's rules (the CRT controller's cursor among them), and the video BIOS restart's
// effect.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/pc.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/board/front_end.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

// Types the queued keys only when asked while waiting, and counts how it was asked.
class RecordingFrontEnd : public sim::FrontEnd {
public:
    // Counts the request before deciding on it, so one that yields no key still shows in the
    // counters. A poll is always refused; only a request made while waiting takes a key, the
    // oldest first.
    std::optional<uint16_t> key_wanted(sim::Machine&, bool waiting) override {
        (waiting ? waits : polls)++;
        if (!waiting || keys.empty()) return std::nullopt;
        const uint16_t k = keys.front();
        keys.erase(keys.begin());
        return k;
    }
    std::vector<uint16_t> keys;
    int waits = 0, polls = 0;
};

// Passes one register block as both input and output, so the returned copy holds whatever the
// service left there. It names no machine: the call goes through the seam to the one installed at
// that moment.
pc::Regs call(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::intcall(number, r, r);
    return r;
}

// Inheriting from SimPc gives the test bodies `m`, `cell`, `ch` and `set_cell`. GoogleTest builds
// a new fixture object for each test, so no screen, key or clock state passes from one test to the
// next.
class MachineTest : public ::testing::Test, protected testing_support::SimPc {};

TEST_F(MachineTest, KeyStatusPollsInALoopAreAWaitAPollAmongWorkIsNot) {
    RecordingFrontEnd front;
    front.keys = {0x1E61};
    m.set_front_end(&front);

    // A poll, other work, a poll: the program is busy, not waiting.
    EXPECT_TRUE(call(0x16, 0x0100).zero());
    // The value read is of no interest. The bus access itself is the work that separates the two
    // polls; without it the second poll would follow the first directly and count as waiting.
    pc::peek8(pc::far_ptr(0xC000, 0));
    EXPECT_TRUE(call(0x16, 0x0100).zero());
    EXPECT_EQ(front.waits, 0);
    EXPECT_EQ(front.polls, 2);

    // Two polls back to back: a waiting loop, which gets the key.
    const pc::Regs r = call(0x16, 0x0100);
    // This status call follows the last poll with no machine access between them, so it is the
    // second of a back-to-back pair and the front end is asked with `waiting` true. A clear zero
    // flag reports that a key is available.
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_EQ(front.waits, 1);
    EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61) << "status leaves the key; the read takes it";
    EXPECT_TRUE(m.key_buffer_empty());
    // The machine belongs to the fixture and outlives `front`, which is local to this body, so the
    // pointer has to be withdrawn before the body ends.
    m.set_front_end(nullptr);
}

// A word, a double word or a block is byte cycles one after another, in ascending order,
// each charged as its memory's cycle is (RAM, video memory, the ROM window's empty slot).
TEST_F(MachineTest, AWideAccessTakesTheTimeOfItsByteCycles) {
    struct Case {
        const char* name;
        void (*access)();
        uint64_t cycles;
        uint64_t ns;
    };
    // The accesses are plain function pointers, so their lambdas can capture nothing. Static
    // storage lets them name this buffer all the same.
    static uint8_t block[64];
    // The last two rows straddle a boundary in the memory map. 9FFF:000F is physical 9FFFFh and
    // its second byte is A0000h, so one RAM cycle and one video memory cycle add up; BFFF:000F is
    // BFFFFh, and its second byte is C0000h in the ROM window.
    const Case cases[] = {
        {"peek16 in RAM", [] { pc::peek16(pc::far_ptr(0x2000, 0x10)); }, 2, 2 * sim::RAM_ACCESS_NS},
        {"peek32 in RAM", [] { pc::peek32(pc::far_ptr(0x0040, 0x6C)); }, 4, 4 * sim::RAM_ACCESS_NS},
        {"poke16 in video memory", [] { pc::poke16(pc::far_ptr(0xB800, 0), 0x0741); }, 2,
         2 * sim::ISA_MEMORY_ACCESS_NS},
        {"far_read of video memory", [] { pc::far_read(block, pc::far_ptr(0xB800, 0x100), 64); }, 64,
         64 * sim::ISA_MEMORY_ACCESS_NS},
        {"far_write to RAM", [] { pc::far_write(pc::far_ptr(0x3000, 0), block, 64); }, 64, 64 * sim::RAM_ACCESS_NS},
        {"poke16 wrapping within its segment", [] { pc::poke16(pc::far_ptr(0x2000, 0xFFFF), 0x1234); }, 2,
         2 * sim::RAM_ACCESS_NS},
        {"peek16 from the last byte of RAM into video memory", [] { pc::peek16(pc::far_ptr(0x9FFF, 0xF)); }, 2,
         sim::RAM_ACCESS_NS + sim::ISA_MEMORY_ACCESS_NS},
        {"poke16 from video memory into the empty ROM window", [] { pc::poke16(pc::far_ptr(0xBFFF, 0xF), 0); }, 2,
         2 * sim::ISA_MEMORY_ACCESS_NS},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        // All cases run on the same machine, whose clock and activity count keep growing, so each
        // case is measured as a difference from its own start.
        const uint64_t at_ns = m.now_ns(), activity = m.activity();
        c.access();
        EXPECT_EQ(m.now_ns() - at_ns, c.ns);
        EXPECT_EQ(m.activity() - activity, c.cycles);
    });
}

// Remembers the text cell 0,0 as it was each time a time step ended.
class CellWatcher : public sim::FrontEnd {
public:
    std::optional<uint16_t> key_wanted(sim::Machine&, bool) override { return std::nullopt; }
    // Runs from inside the access that crosses the end of a step, so it can see a word of which
    // only one byte has been written.
    void time_passed(sim::Machine& machine) override { seen.push_back(machine.load<uint16_t>(sim::VIDEO_COLOUR_BASE)); }
    std::vector<uint16_t> seen;
};

// What falls due during a wide access comes between its bytes, as on the 8-bit bus: the
// tick taken after the second byte of the count, a time step ended after a cell's first.
TEST_F(MachineTest, WhatFallsDueAmongAWideAccessesBytesComesBetweenThem) {
    // With the low word at FFFFh the tick carries into the third byte: 0000FFFFh becomes
    // 00010000h. A read split by the tick therefore gives FFh from the old count and 00h, 01h, 00h
    // from the new one, a value the counter never held.
    m.store<uint32_t>(BDA_ADDR(timer_ticks), 0x0000FFFF);
    const uint64_t edge_ns = sim::pit_ns_at_clock(m.pit().next_rising_edge(0, m.pit_clock()));
    m.advance(edge_ns - 150 - m.now_ns());
    EXPECT_EQ(pc::peek32(pc::far_ptr(0x0040, 0x6C)), 0x000100FFu) << "bytes 0 before the tick, 1-3 after it";
    // The interrupt's time is charged within the access, on top of the four byte cycles, because
    // the tick is taken before the read has finished.
    EXPECT_EQ(m.now_ns(), edge_ns - 150 + 4 * sim::RAM_ACCESS_NS + sim::TICK_INTERRUPT_NS);

    const uint64_t step_ns = uint64_t(1) << sim::FRONT_END_TIME_STEP_SHIFT;
    // Division rounds down to the start of the current step, and adding 2 picks the end of the
    // step after it: at 3.4 steps the target is 5. More than a whole step remains, whereas the
    // nearest end could be under 1500 ns away and make the unsigned difference below wrap.
    const uint64_t step_end_ns = (m.now_ns() / step_ns + 2) * step_ns;
    m.advance(step_end_ns - 1500 - m.now_ns());
    m.store<uint16_t>(sim::VIDEO_COLOUR_BASE, 0x0720);
    CellWatcher watcher;
    // Attached only after the clock has been moved, so that steps which ended during `advance`
    // leave no entry and `seen` holds just the one that ends within the write.
    m.set_front_end(&watcher);
    pc::poke16(pc::far_ptr(0xB800, 0), 0x4F41);
    m.set_front_end(nullptr);
    // The old cell is 0720h and the new one 4F41h. The low byte goes out first, so at the end of
    // the step 41h stands beside the old attribute 07h.
    EXPECT_EQ(watcher.seen, std::vector<uint16_t>{0x0741}) << "the step ended with the low byte written";
    EXPECT_EQ(m.load<uint16_t>(sim::VIDEO_COLOUR_BASE), 0x4F41);
}

TEST_F(MachineTest, KeyReadWithNothingToTypeEndsTheRun) {
    // The read ends the whole process, so EXPECT_EXIT runs it in a child process and checks both
    // the exit code and the text on standard error.
    EXPECT_EXIT(call(0x16, 0x0000), testing::ExitedWithCode(sim::SIM_EXIT_KEYS_USED_UP), "waits for a key");
}

TEST_F(MachineTest, RingBufferKeepsOneSlotFree) {
    // Goes up only when a key is accepted, so the refused sixteenth attempt isn't counted. It also
    // makes each key distinct, 1E61h to 1E6Fh, which lets the reads below prove first in, first
    // out.
    int stored = 0;
    while (m.type_key(uint16_t(0x1E61 + stored))) ++stored;
    EXPECT_EQ(stored, 15) << "16 slots, head == tail means empty";
    for (int i = 0; i < stored; ++i) EXPECT_EQ(call(0x16, 0x0000).ax, 0x1E61 + i);
}

TEST_F(MachineTest, ScrollBlanksOnZeroOrTooManyLinesAndMovesOtherwise) {
    struct Case { uint8_t lines; bool blanked; };
    // The window is five rows high, so 4 is the largest count that still moves a row and 5 the
    // first that leaves nothing to move. Zero is the service's request to clear the window.
    const Case cases[] = {{0, true}, {1, false}, {4, false}, {5, true}, {9, true}};
    const auto case_name = [&](const Case& c) { return testing::PrintToString(int(c.lines)); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        // Each row gets its own letter, so a cell shows which row it came from. The fill is
        // repeated for each case because the previous one has changed the screen.
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) set_cell(row, col, uint16_t(0x0700 | ('A' + row)));
        // Rows 2-6 (height 5), columns 10-19, fill attribute 0x1E.
        call(0x10, uint16_t(0x0600 | c.lines), 0x1E00, 0x020A, 0x0613);
        EXPECT_EQ(cell(1, 10), 0x0700 | 'B') << "outside is untouched";
        EXPECT_EQ(cell(2, 9), 0x0700 | 'C');
        EXPECT_EQ(cell(6, 19), 0x1E20) << "the bottom line is vacated in every case";
        // Scrolling up by n brings row 2 + n to row 2. With n = 4 that is row 6, whose letter is
        // 'C' + 4 = 'G'.
        if (!c.blanked) EXPECT_EQ(cell(2, 10), 0x0700 | ('C' + c.lines));
        else EXPECT_EQ(cell(2, 10), 0x1E20);
    });
}

TEST_F(MachineTest, CursorServicesKeepTheShapeAsGivenOffBitIncluded) {
    call(0x10, 0x0100, 0, 0x2607);
    EXPECT_EQ(m.load<uint16_t>(BDA_ADDR(cursor_type)), 0x2607);
    call(0x10, 0x0200, 0, 0, 0x0C28);
    const pc::Regs r = call(0x10, 0x0300);
    EXPECT_EQ(r.dx, 0x0C28);
    EXPECT_EQ(r.cx, 0x2607);
}

// The CRT controller's register as the program's bus reads it back (index, then data).
uint8_t crtc_register(uint16_t index_port, uint8_t index) {
    // The index has to be written first, since the data port beside it answers for the register
    // selected last: index at 3D4h, data at 3D5h.
    pc::port_out8(index_port, index);
    return pc::port_in8(uint16_t(index_port + 1));
}

TEST(CrtControllerTest, CursorServicesProgramItAsAVideoBiosDoes) {
    struct Case {
        const char* name;
        uint8_t mode;
        std::vector<std::array<uint16_t, 4>> calls;  // INT 10h: AX, BX, CX, DX
        uint16_t start, location, shape;             // the registers in cells, and 0Ah/0Bh
    };
    // Positions are row * 80 + column, plus the start of the page shown. Teletype output at 0A4Fh,
    // row 10 column 79, steps to row 11 column 0, cell 880; from row 24 the screen scrolls and the
    // cursor stays in row 24, cell 1920. Page 1 starts at cell 800h, which is byte 1000h, as a
    // cell takes two bytes.
    const Case cases[] = {
        {.name = "power-on", .mode = 3, .calls = {}, .start = 0, .location = 0, .shape = 0x0607},
        {.name = "position",
         .mode = 3,
         .calls = {{0x0200, 0, 0, 0x0C28}},
         .start = 0,
         .location = 12 * 80 + 40,
         .shape = 0x0607},
        {.name = "shape, off bit and all",
         .mode = 3,
         .calls = {{0x0100, 0, 0x2E0F, 0}},
         .start = 0,
         .location = 0,
         .shape = 0x2E0F},
        {.name = "teletype wraps",
         .mode = 3,
         .calls = {{0x0200, 0, 0, 0x0A4F}, {0x0E41, 0, 0, 0}},
         .start = 0,
         .location = 11 * 80,
         .shape = 0x0607},
        {.name = "teletype scrolls at the bottom",
         .mode = 3,
         .calls = {{0x0200, 0, 0, 0x184F}, {0x0E41, 0, 0, 0}},
         .start = 0,
         .location = 24 * 80,
         .shape = 0x0607},
        {.name = "another page's cursor stays put",
         .mode = 3,
         .calls = {{0x0200, 0x0100, 0, 0x0505}},
         .start = 0,
         .location = 0,
         .shape = 0x0607},
        {.name = "page 1 shown",
         .mode = 3,
         .calls = {{0x0200, 0x0100, 0, 0x0203}, {0x0501, 0, 0, 0}},
         .start = 0x800,
         .location = 0x800 + 2 * 80 + 3,
         .shape = 0x0607},
        {.name = "mode set homes it",
         .mode = 3,
         .calls = {{0x0200, 0, 0, 0x0C28}, {0x0100, 0, 0x2000, 0}, {0x0003, 0, 0, 0}},
         .start = 0,
         .location = 0,
         .shape = 0x0607},
        {.name = "mono at 3B4h",
         .mode = 7,
         .calls = {{0x0200, 0, 0, 0x0102}},
         .start = 0,
         .location = 82,
         .shape = 0x0B0C},
    };
    testing_support::for_each_case(cases, [](const Case& c) {
        // The video mode is part of the configuration a machine starts with, and register contents
        // must not leak between cases, so each case builds its own machine.
        sim::Config config;
        config.video_mode = c.mode;
        const testing_support::SimPc pc(config);
        for (const auto& [ax, bx, cx, dx] : c.calls) call(0x10, ax, bx, cx, dx);
        const uint16_t port = c.mode == 7 ? 0x3B4 : 0x3D4;
        // The registers are eight bits wide and pair up with the high byte at the lower index.
        // Cell 1000 is 03E8h, read as 03h from 0Eh and E8h from 0Fh.
        const auto word = [port](uint8_t high) {
            return uint16_t(crtc_register(port, high) << 8 | crtc_register(port, uint8_t(high + 1)));
        };
        EXPECT_EQ(word(0x0C), c.start);
        EXPECT_EQ(word(0x0E), c.location);
        EXPECT_EQ(word(0x0A), c.shape);
    });
}

TEST_F(MachineTest, TeletypeWrapsAndScrollsAtTheBottom) {
    call(0x10, 0x0200, 0, 0, 0x184F);  // row 24, column 79
    // Filling the last cell moves the cursor past the bottom, so the scroll happens in this very
    // call and the 'x' is already in row 23 when it returns.
    call(0x10, 0x0E00 | 'x');
    EXPECT_EQ(ch(23, 79), 'x') << "the screen moved up one line";
    EXPECT_EQ(call(0x10, 0x0300).dx, 0x1800);
    call(0x10, 0x0E00 | 'y');
    // A carriage return takes the cursor from column 1 back to column 0 without a new line, so the
    // 'y' stays in row 24.
    call(0x10, 0x0E0D);
    EXPECT_EQ(ch(24, 0), 'y');
    EXPECT_EQ(call(0x10, 0x0300).dx, 0x1800);
}

TEST_F(MachineTest, ModeQueryAndMonochromeSegment) {
    // AH holds the column count, 50h = 80, and AL the mode, 3.
    EXPECT_EQ(call(0x10, 0x0F00).ax, 0x5003);
    sim::Config mono;
    mono.video_mode = 7;
    // Constructing a second SimPc puts it behind the seam, so the next `call` reaches this machine
    // although the fixture's still exists.
    const testing_support::SimPc mono_pc(mono);
    EXPECT_EQ(call(0x10, 0x0F00).al(), 7);
    EXPECT_EQ(mono_pc.m.video_base(), sim::VIDEO_MONO_BASE);
}

TEST_F(MachineTest, UnservedInterruptLeavesTheCarryPreset) {
    EXPECT_TRUE(call(0x60, 0x1234).carry());
}

TEST(VideoBiosRestartTest, TheRomsOwnInitialisationRunsAndReturns) {
    testing_support::SimPc with_rom({}, std::make_unique<sim::PlainRom>(rombuild::build_demo_chip()));
    with_rom.set_cell(3, 3, 0x4F41);
    // Moves the cursor away from the home position, so that the last check can tell an untouched
    // cursor from one the ROM has reset.
    call(0x10, 0x0200, 0, 0, 0x0A0A);
    pc::far_call(0xC000, 3, 0xC000);
    ASSERT_EQ(with_rom.m.far_calls().size(), 1u);
    EXPECT_EQ(with_rom.m.far_calls()[0].ds, 0xC000);
    // The demo BIOS writes its banner at the top left and touches nothing else.
    const std::string banner = rombuild::RomLayout{}.banner;
    // The cast keeps a character above 7Fh from being sign-extended into the attribute byte where
    // `char` is signed.
    for (size_t i = 0; i < banner.size(); ++i) EXPECT_EQ(with_rom.cell(0, int(i)), 0x0700 | uint8_t(banner[i]));
    EXPECT_EQ(with_rom.cell(3, 3), 0x4F41);
    EXPECT_EQ(call(0x10, 0x0300).dx, 0x0A0A);
}

TEST(VideoBiosRestartTest, NoRomNoEffect) {
    testing_support::SimPc empty_slot;
    empty_slot.set_cell(3, 3, 0x4F41);
    EXPECT_EQ(pc::peek8(pc::far_ptr(0xC000, 0)), 0xFF) << "an empty slot floats";
    pc::far_call(0xC000, 3, 0xC000);
    EXPECT_EQ(empty_slot.cell(3, 3), 0x4F41);
}

}  // namespace

TEST(FarAt, MovesTheSegmentOnWithTheOffsetAndKeepsTheOffsetBelowAParagraph) {
    struct Case {
        pc::FarPtr block;
        uint32_t offset;
    };
    // The offsets cross 64 KB, which a 16-bit offset can't hold, so the segment has to take up the
    // difference. 2000:0005 plus 10000h is physical 30005h, reached as 3000:0005; 9FFF:000F plus 1
    // is A000:0000.
    for (const Case& c : {Case{{0x2000, 0}, 0}, Case{{0x2000, 0}, 0x1FFFF}, Case{{0x2000, 5}, 0x10000},
                          Case{{0x9FFF, 0xF}, 1}}) {
        const pc::FarPtr at = pc::far_block_at(c.block, c.offset);
        EXPECT_EQ(sim::Machine::physical(at), sim::Machine::physical(c.block) + c.offset) << c.offset;
        // With the offset below 16, at least 65,521 bytes can be reached from the result before
        // its offset wraps.
        EXPECT_LT(at.off, pc::PARAGRAPH_BYTES);
    }
}
