// The emulated far call: the emulated CPU's memory and ports are the simulated PC's, its
// interrupts reach the right service, the caller gets its registers back, a call that does
// not return stops at the limit, and the VGA register file behaves as the hardware does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "optionrom/host/rom_builder.h"
#include "pc/pc.h"
#include "pc/sim/devices/card.h"
#include "pc/sim/host/config.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/vga_ports.h"
#include "pc/sim/restart/x86_restart.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"

namespace {

using Code = std::vector<uint8_t>;

constexpr uint32_t MARK_OFFSET = 0x1F0;  // a byte of the ROM the code reads through DS
constexpr uint8_t MARK_BYTE = 0xA5;
constexpr uint32_t HANDLER_OFFSET = 0x100;

// A chip holding 55 AA 01, `code` at the entry and `handler` at C000:0100.
std::vector<uint8_t> chip_with(const Code& code, const Code& handler = {}) {
    // The copies are not bounds-checked, so lengths are up to the cases: the code has 253 bytes
    // from offset 3 before it meets the handler at 0x100, and the handler has 240 before the mark
    // at 0x1F0. The mark is stored last and wins over an overlapping handler. The third header
    // byte counts 512-byte blocks, so 1 covers offsets up to 0x1FF, the mark included.
    std::vector<uint8_t> chip(rombuild::CHIP_BYTES, rombuild::ERASED_BYTE);
    chip[0] = 0x55, chip[1] = 0xAA, chip[2] = 1;
    std::copy(code.begin(), code.end(), chip.begin() + 3);
    std::copy(handler.begin(), handler.end(), chip.begin() + HANDLER_OFFSET);
    chip[MARK_OFFSET] = MARK_BYTE;
    return chip;
}

// The PC with that chip on its card, every bus cycle logged.
struct Rig : testing_support::SimPc {
    // The base builds the machine first and `bus` is constructed after it, so the log can be
    // attached no earlier than this body.
    explicit Rig(const Code& code, const Code& handler = {})
        : SimPc({}, std::make_unique<sim::PlainRom>(chip_with(code, handler))) {
        m.set_bus_log(&bus);
    }
    // `bus` is a member of the derived class and is destroyed before the base's machine, so the
    // machine must drop its pointer while the vector still exists.
    ~Rig() { m.set_bus_log(nullptr); }  // the log goes before the machine does
    // Enters at C000:0003, just past the three header bytes, with DS set to C000, so a plain
    // memory operand in the case code addresses the ROM window.
    sim::X86CallResult call(uint64_t limit = sim::X86_INSTRUCTION_LIMIT) {
        return sim::x86_far_call(m, 0xC000, 3, 0xC000, sim::program_registers(m), limit);
    }
    std::vector<sim::BusEvent> bus;
};

// A text cell is little-endian: 0x1F41 is character 0x41 in the low byte and attribute 0x1F in the
// high byte.
uint16_t cell0(const sim::Machine& m) { return m.load<uint16_t>(sim::VIDEO_COLOUR_BASE); }

// mov cx,B800 / mov es,cx: the tail of a case that stores its finding at B800:0000.
const Code ES_TO_SCREEN = {0xB9, 0x00, 0xB8, 0x8E, 0xC1};

// Lets ES_TO_SCREEN be spliced between the part that finds a value and the part that stores it.
// The splice changes CX and ES alone, so a finding in AL or EAX survives it.
Code join(std::initializer_list<Code> parts) {
    Code all;
    for (const Code& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `title` becomes part of the generated test's name, so it must be unique in its suite and hold
// only letters, digits and underscores. `handler` may stay empty where a case installs no
// interrupt vector.
struct MappingCase {
    const char* title;
    Code code;
    Code handler;
    std::function<void(const Rig&, const sim::X86CallResult&)> check;
};

// googletest finds this by argument lookup; without it a failing parameter would be printed as the
// raw bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.title; }

class X86MappingTest : public testing::TestWithParam<MappingCase> {};

// A case must end its code with a far return (0xCB). The fatal assertion leaves the test before
// `check` runs, so the checks can take a completed call for granted.
TEST_P(X86MappingTest, Runs) {
    const MappingCase& c = GetParam();
    Rig rig(c.code, c.handler);
    const sim::X86CallResult r = rig.call();
    ASSERT_EQ(r.end, sim::X86CallEnd::Returned) << sim::describe_stop(r);
    c.check(rig, r);
}

// The bytes are hand-assembled 16-bit code. The first case, for example, is mov ax,B800 / mov
// es,ax / mov word es:[0],1F41 / retf.
INSTANTIATE_TEST_SUITE_P(
    MemoryPortsInterrupts, X86MappingTest,
    testing::Values(
        MappingCase{"video_memory_is_the_machines",
                    {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0x00, 0x00, 0x41, 0x1F, 0xCB}, {},
                    [](const Rig& rig, const sim::X86CallResult&) { EXPECT_EQ(cell0(rig.m), 0x1F41); }},
        MappingCase{"ds_is_the_rom_window_read_from_the_chip",
                    join({ES_TO_SCREEN, {0xA0, uint8_t(MARK_OFFSET), uint8_t(MARK_OFFSET >> 8), 0x26, 0xA2, 0x00, 0x00, 0xCB}}), {},
                    [](const Rig& rig, const sim::X86CallResult&) {
                        // A0 F0 01 loads AL from DS:01F0, and the ES-prefixed store puts it in the
                        // first screen byte.
                        EXPECT_EQ(rig.m.load<uint8_t>(sim::VIDEO_COLOUR_BASE), MARK_BYTE);
                        // The right value alone would not show where it came from, so the log must
                        // also hold a ROM read. Its address is the offset in the chip, 0x1F0, not
                        // the linear 0xC01F0.
                        EXPECT_TRUE(std::any_of(rig.bus.begin(), rig.bus.end(), [](const sim::BusEvent& e) {
                            return e.kind == sim::BusEvent::Kind::RomRead && e.address == MARK_OFFSET;
                        })) << "the read went to the chip";
                    }},
        MappingCase{"bios_data_area_is_the_machines",
                    join({{0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA0, 0x49, 0x00}, ES_TO_SCREEN, {0x26, 0xA2, 0x00, 0x00, 0xCB}}), {},
                    [](const Rig& rig, const sim::X86CallResult&) {
                        // The code first points DS at 0040, away from the ROM window, then reads
                        // offset 0049. Mode 3 is 80-column colour text.
                        EXPECT_EQ(rig.m.load<uint8_t>(sim::VIDEO_COLOUR_BASE), 3) << "video mode at 0040:0049";
                    }},
        MappingCase{"window_writes_are_bus_writes_to_the_chip", {0xC6, 0x06, 0x34, 0x12, 0x77, 0xCB}, {},
                    [](const Rig& rig, const sim::X86CallResult&) {
                        // With DS at C000, mov byte [1234],77 lands in the ROM window. The check
                        // asks for the write cycle, not for a changed byte in the chip.
                        EXPECT_TRUE(std::any_of(rig.bus.begin(), rig.bus.end(), [](const sim::BusEvent& e) {
                            return e.kind == sim::BusEvent::Kind::RomWrite && e.address == 0x1234 && e.value == 0x77;
                        }));
                    }},
        MappingCase{"vga_sequencer_register_reads_back",
                    join({{0xBA, 0xC4, 0x03, 0xB0, 0x02, 0xEE, 0x42, 0xB0, 0x0F, 0xEE, 0xB0, 0x00, 0xEC}, ES_TO_SCREEN,
                          {0x26, 0xA2, 0x00, 0x00, 0xCB}}), {},
                    [](const Rig& rig, const sim::X86CallResult& r) {
                        // The code selects sequencer register 2 through 3C4, writes 0F to 3C5,
                        // then clears AL before reading back, so 0F can only have come from the
                        // port.
                        EXPECT_EQ(rig.m.load<uint8_t>(sim::VIDEO_COLOUR_BASE), 0x0F);
                        // Counts are kept per port: the index write went to 3C4 and does not add
                        // to those of 3C5.
                        EXPECT_EQ(r.ports.at(0x3C5).writes, 1u);
                        EXPECT_EQ(r.ports.at(0x3C5).reads, 1u);
                    }},
        MappingCase{"pci_configuration_has_no_device",
                    join({{0x66, 0xB8, 0x00, 0x00, 0x00, 0x80, 0xBA, 0xF8, 0x0C, 0x66, 0xEF, 0xBA, 0xFC, 0x0C, 0x66, 0xED},
                          ES_TO_SCREEN, {0x26, 0x66, 0xA3, 0x00, 0x00, 0xBA, 0xF8, 0x0C, 0x66, 0xED, 0x26, 0x66, 0xA3, 0x04, 0x00, 0xCB}}),
                    {},
                    [](const Rig& rig, const sim::X86CallResult&) {
                        // All ones is what a PCI configuration read gives when no device answers.
                        // The second dword is CF8 read back, which must still hold the address the
                        // code wrote there.
                        EXPECT_EQ(rig.m.load<uint32_t>(sim::VIDEO_COLOUR_BASE), 0xFFFFFFFFu);
                        EXPECT_EQ(rig.m.load<uint32_t>(sim::VIDEO_COLOUR_BASE + 4), 0x80000000u) << "address latched";
                    }},
        MappingCase{"other_ports_reach_the_machine", {0xB0, 0x03, 0xE6, 0x61, 0xCB}, {},
                    [](const Rig& rig, const sim::X86CallResult& r) {
                        EXPECT_EQ(rig.m.speaker_control(), 0x03);
                        EXPECT_EQ(r.ports.at(0x61).writes, 1u);
                    }},
        MappingCase{"int_10h_behind_the_bios_vector_is_the_simulators", {0xB8, 0x41, 0x0E, 0xCD, 0x10, 0xCB}, {},
                    [](const Rig& rig, const sim::X86CallResult& r) {
                        // AX is 0E41: function 0E with 'A' in AL. On the freshly started machine
                        // the cursor is at the top left, hence the first cell.
                        EXPECT_EQ(rig.m.load<uint8_t>(sim::VIDEO_COLOUR_BASE), 'A') << "teletype at the cursor";
                        EXPECT_TRUE(r.interrupts.at(0x10).by_simulator);
                    }},
        MappingCase{"int_10h_runs_through_the_vector_the_image_installs",
                    {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0x40, 0x00, 0x00, 0x01, 0x26, 0xC7, 0x06, 0x42, 0x00, 0x00,
                     0xC0, 0xCD, 0x10, 0xCB},
                    {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0x00, 0x00, 0x49, 0x07, 0xCF},
                    [](const Rig& rig, const sim::X86CallResult& r) {
                        // The code stores 0100 and C000 at 0000:0040 and 0000:0042. Vector 10h
                        // lies at 0x10 * 4 = 0x40, so int 10h enters the handler at C000:0100,
                        // which ends with iret.
                        EXPECT_EQ(cell0(rig.m), 0x0749) << "the image's handler ran";
                        EXPECT_FALSE(r.interrupts.at(0x10).by_simulator);
                    }},
        MappingCase{"pci_bios_is_not_present",
                    {0xB8, 0x01, 0xB1, 0xF8, 0xCD, 0x1A, 0x9C, 0xBB, 0x00, 0xB8, 0x8E, 0xC3, 0x26, 0xA3, 0x00, 0x00, 0x58,
                     0x26, 0xA3, 0x02, 0x00, 0xCB},
                    {},
                    [](const Rig& rig, const sim::X86CallResult&) {
                        // AX is stored as a word at offset 0, so AH is the byte at offset 1.
                        EXPECT_EQ(rig.m.load<uint8_t>(sim::VIDEO_COLOUR_BASE + 1), 0x81) << "AH";
                        // The code clears carry before int 1Ah and pushes the flags right after
                        // it, so a set carry here was set by the service.
                        EXPECT_TRUE(rig.m.load<uint16_t>(sim::VIDEO_COLOUR_BASE + 2) & pc::FLAG_CF);
                    }},
        MappingCase{"debug_and_post_ports_are_recorded",
                    {0xB0, 0x12, 0xE6, 0x80, 0xBA, 0x02, 0x04, 0xB0, 'h', 0xEE, 0xB0, 'i', 0xEE, 0xB0, '\n', 0xEE, 0xCB}, {},
                    [](const Rig&, const sim::X86CallResult& r) {
                        // Port 80 feeds the POST codes and port 402 the debug text. The newline
                        // ends the line and is not kept in it.
                        EXPECT_EQ(r.post_codes, std::vector<uint8_t>{0x12});
                        EXPECT_EQ(r.debug_output, std::vector<std::string>{"hi"});
                    }}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.title); });

TEST(X86FarCallTest, CallerGetsItsRegistersBackWithDirectionClear) {
    // The code changes every register it can and sets DF before its far return.
    Rig rig({0xBB, 0x01, 0x00, 0xB9, 0x02, 0x00, 0xBA, 0x03, 0x00, 0xBE, 0x04, 0x00, 0xBF, 0x05, 0x00, 0xBD, 0x06,
             0x00, 0x68, 0x34, 0x12, 0x07, 0x68, 0x78, 0x56, 0x1F, 0xFD, 0xB8, 0x42, 0x42, 0xCB});
    // Starting from the program's registers keeps a usable DS and stack; the values set next all
    // differ from what the code loads, so a register left unrestored shows.
    sim::X86Registers caller = sim::program_registers(rig.m);
    caller.bx = 0xB0B0, caller.cx = 0xC0C0, caller.dx = 0xD0D0, caller.si = 0x5151, caller.di = 0xD1D1;
    caller.bp = 0xBEEF, caller.es = 0x2345;
    const sim::X86CallResult r = sim::x86_far_call(rig.m, 0xC000, 3, 0xC000, caller);
    ASSERT_EQ(r.end, sim::X86CallEnd::Returned);
    EXPECT_EQ(r.at_entry.ds, 0xC000);
    // `at_end` holds the registers before the caller's are put back. Without this check the
    // comparisons below would also pass for code that never ran.
    EXPECT_EQ(r.at_end.bx, 0x0001) << "the code did change them";
    EXPECT_TRUE(r.at_end.flags & pc::FLAG_DF);
    const sim::X86Registers& back = r.caller;
    EXPECT_EQ(back.bx, caller.bx);
    EXPECT_EQ(back.cx, caller.cx);
    EXPECT_EQ(back.dx, caller.dx);
    EXPECT_EQ(back.si, caller.si);
    EXPECT_EQ(back.di, caller.di);
    EXPECT_EQ(back.bp, caller.bp);
    EXPECT_EQ(back.ds, caller.ds);
    EXPECT_EQ(back.es, caller.es);
    EXPECT_EQ(back.ss, caller.ss);
    EXPECT_EQ(back.sp, caller.sp);
    EXPECT_EQ(back.ax, 0x4242) << "the accumulator comes back as the BIOS left it";
    EXPECT_FALSE(back.flags & pc::FLAG_DF);
}

struct LimitCase {
    const char* title;
    Code code;
    sim::X86CallEnd end;
    // Offsets of the first and last instructions in the loop, each where the instruction starts.
    // For 90 EB FD at 0003, the jump starts at 0004 and goes to 0006 - 3 = 0003.
    uint16_t first_ip, last_ip;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.title; }

class X86LimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(X86LimitTest, SaysWhereItStopped) {
    const LimitCase& c = GetParam();
    Rig rig(c.code);
    // A small limit keeps the endless loops short and gives an exact count to compare with.
    const sim::X86CallResult r = rig.call(1000);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.loop_cs, 0xC000);
    EXPECT_EQ(r.loop_first_ip, c.first_ip);
    EXPECT_EQ(r.loop_last_ip, c.last_ip);
    // A halt ends the call before the limit, so the count and the loop wording apply to the
    // spinning cases alone.
    if (c.end == sim::X86CallEnd::InstructionLimit) {
        EXPECT_EQ(r.instructions, 1000u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "in C000:%04X-C000:%04X", c.first_ip, c.last_ip);
        EXPECT_NE(sim::describe_stop(r).find(expected), std::string::npos) << sim::describe_stop(r);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, X86LimitTest,
    testing::Values(LimitCase{.title = "jump_to_itself",
                              .code = {0xEB, 0xFE},
                              .end = sim::X86CallEnd::InstructionLimit,
                              .first_ip = 0x0003,
                              .last_ip = 0x0003},
                    LimitCase{.title = "two_instruction_loop",
                              .code = {0x90, 0xEB, 0xFD},
                              .end = sim::X86CallEnd::InstructionLimit,
                              .first_ip = 0x0003,
                              .last_ip = 0x0004},
                    LimitCase{.title = "halt",
                              .code = {0xF4},
                              .end = sim::X86CallEnd::Halted,
                              .first_ip = 0x0003,
                              .last_ip = 0x0003}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.title); });

// The program's restart through the seam: the image's own code writes its banner.
TEST(X86RestartSeamTest, DemoImageWritesItsBanner) {
    // The machine installs itself as the current one for its lifetime, which is how pc::far_call
    // reaches it without being passed it.
    testing_support::SimPc demo({}, std::make_unique<sim::PlainRom>(rombuild::build_demo_chip()));
    pc::far_call(0xC000, 3, 0xC000);
    EXPECT_EQ(sim::text_row_0(demo.m), rombuild::RomLayout{}.banner);
}

TEST(X86RestartSeamTest, InitialisationThatNeverReturnsEnds122) {
    // This style runs the statement in a re-executed test binary, so the hanging machine is built,
    // and the process ended, in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::SimPc hanging({}, std::make_unique<sim::PlainRom>(chip_with({0xEB, 0xFE})));
            pc::far_call(0xC000, 3, 0xC000);
        },
        testing::ExitedWithCode(sim::SIM_EXIT_BIOS_HUNG), "did not return: .*spinning at C000:0003");
}

// ---- the VGA register file --------------------------------------------------------------

struct RasterCase {
    uint64_t at_ns;
    uint8_t status;
};

TEST(VgaPortsTest, InputStatusFollowsTheRaster) {
    // One frame is 449 of these lines, about 14.27 ms or 70 Hz. Four fifths of a line shows
    // picture, some 25,422 ns, so 25,500 is just inside the horizontal blank. The rows with + 100
    // fall in the visible part of a line, so bit 0 there comes from the vertical blank; bit 3
    // marks vertical retrace.
    constexpr uint64_t LINE_NS = 31'778;
    const RasterCase cases[] = {
        {0, 0x00},                             // first line, picture shown
        {25'500, 0x01},                        // the same line's horizontal blank
        {400 * LINE_NS + 100, 0x01},           // vertical blank
        {412 * LINE_NS + 100, 0x09},           // vertical retrace
        {449 * LINE_NS + 412 * LINE_NS, 0x09}, // the next frame's retrace
        {449 * LINE_NS + 100, 0x00},           // the next frame's first line
    };
    // The row type has no name, description or stream operator, so the time is what identifies a
    // failing row.
    const auto case_name = [&](const RasterCase& c) { return testing::PrintToString(c.at_ns); };
    testing_support::for_each_case(cases, case_name, [&](const RasterCase& c) {
        sim::VgaPorts vga(true);
        EXPECT_EQ(vga.read(sim::VGA_INPUT_STATUS_1_COLOUR, c.at_ns), c.status);
    });
}

TEST(VgaPortsTest, AttributeFlipFlopAlternatesAndStatusReadResetsIt) {
    sim::VgaPorts vga(true);
    vga.write(sim::VGA_ATTRIBUTE_INDEX_DATA, 0x10);
    EXPECT_TRUE(vga.attribute_expects_data());
    vga.write(sim::VGA_ATTRIBUTE_INDEX_DATA, 0x0C);
    EXPECT_EQ(vga.attribute(0x10), 0x0C);
    EXPECT_FALSE(vga.attribute_expects_data());
    vga.write(sim::VGA_ATTRIBUTE_INDEX_DATA, 0x31);  // index 0x11 with the palette source bit
    vga.read(sim::VGA_INPUT_STATUS_1_COLOUR, 0);
    EXPECT_FALSE(vga.attribute_expects_data()) << "the status read put it back to index";
    // Taken as an index because of the reset. Otherwise 0x12 would have been stored as data in
    // register 0x11, which must still read zero below.
    vga.write(sim::VGA_ATTRIBUTE_INDEX_DATA, 0x12);
    vga.write(sim::VGA_ATTRIBUTE_INDEX_DATA, 0x0F);
    EXPECT_EQ(vga.attribute(0x12), 0x0F);
    EXPECT_EQ(vga.attribute(0x11), 0x00);
    EXPECT_EQ(vga.read(sim::VGA_ATTRIBUTE_READ, 0), 0x0F);
}

TEST(VgaPortsTest, DacTakesThreeSixBitComponentsPerEntry) {
    sim::VgaPorts vga(true);
    vga.write(sim::VGA_DAC_WRITE_INDEX, 7);
    // The first three values fill entry 7, with 0xFF cut to six bits as 0x3F; the fourth is
    // already the first component of entry 8.
    for (uint8_t v : {0x3F, 0x20, 0xFF, 0x01}) vga.write(sim::VGA_DAC_DATA, v);
    EXPECT_EQ(vga.dac(7), (std::array<uint8_t, 3>{0x3F, 0x20, 0x3F}));
    EXPECT_EQ(vga.dac(8)[0], 0x01) << "the index moved on after three";
    // The writes stopped one component into entry 8; setting the read index starts again at the
    // first component of entry 7.
    vga.write(sim::VGA_DAC_READ_INDEX, 7);
    EXPECT_EQ(vga.read(sim::VGA_DAC_READ_INDEX, 0), 0x03) << "DAC state: reading";
    EXPECT_EQ(vga.read(sim::VGA_DAC_DATA, 0), 0x3F);
    EXPECT_EQ(vga.read(sim::VGA_DAC_DATA, 0), 0x20);
}

TEST(VgaPortsTest, MiscOutputChoosesTheCrtcAddresses) {
    sim::VgaPorts vga(true);
    vga.write(sim::VGA_CRTC_INDEX_COLOUR, 0x0A);
    vga.write(sim::VGA_CRTC_DATA_COLOUR, 0x20);
    EXPECT_EQ(vga.crtc(0x0A), 0x20);
    EXPECT_EQ(vga.read(sim::VGA_CRTC_DATA_MONO, 0), 0xFF) << "3B5 is not decoded in colour addressing";
    // Bit 0 of 0x66 is clear, which moves the CRTC from 3D4/3D5 to 3B4/3B5.
    vga.write(sim::VGA_MISC_OUTPUT_WRITE, 0x66);
    EXPECT_EQ(vga.read(sim::VGA_MISC_OUTPUT_READ, 0), 0x66);
    vga.write(sim::VGA_CRTC_INDEX_MONO, 0x0A);
    // Only the addresses moved: the value written through the colour ports is still in register
    // 0x0A, and the colour data port now reads as undecoded.
    EXPECT_EQ(vga.read(sim::VGA_CRTC_DATA_MONO, 0), 0x20);
    EXPECT_EQ(vga.read(sim::VGA_CRTC_DATA_COLOUR, 0), 0xFF);
}

}  // namespace
