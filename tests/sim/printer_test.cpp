// The printer on LPT1: the adapter's ports and the printer's handshake, INT 17h as the BIOS
// reports it, and INT 05h printing the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/sim/bios/bda.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/printer.h"
#include "pc/sim/board/timing.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "tests/support/temp_dir.h"

namespace {

using sim::PrinterCondition;
using testing_support::file_bytes;
using testing_support::SimPc;

// Fixture for the printer tests. Google Test builds a new one for each TEST_F, so a test gets its
// own temporary directory and output path. Cases looped over inside one test still share that
// path, which is why some of them remove the file first.
class PrinterTest : public ::testing::Test {
protected:
    // Names the output file and leaves the rest of the configuration at its defaults. A default
    // configuration has no printer, so a test that wants one on the machine has to pass this.
    sim::Config with_printer() const {
        sim::Config c;
        c.printer_path = output;
        return c;
    }

    // A strobe pulse as a program drives it, 1 us per port cycle from `t`.
    static void strobe(sim::Printer& p, uint8_t byte, uint64_t t) {
        // The data goes to the latch before the strobe rises because the printer takes whatever
        // the latch holds when the strobe falls. The byte therefore counts as printed at t + 2000,
        // not at t.
        p.port_out(sim::LPT1_DATA_PORT, byte, t);
        p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_IDLE | sim::PRINTER_CONTROL_STROBE, t + 1000);
        p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_IDLE, t + 2000);
    }

    // Calls INT 17h and returns the registers as the BIOS left them. AH, the high byte of `ax`,
    // selects the function (0 prints AL, 1 initialises, 2 reads the status) and `dx` is the
    // printer's index. So 0x0041 prints 'A' on the first printer.
    static pc::Regs int17(sim::Machine& m, uint16_t ax, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.dx = dx;
        m.software_interrupt(0x17, r);
        return r;
    }

    // Has to stay above `output`: members are initialised in order of declaration, and `output`
    // calls `dir.path`.
    const testing_support::TempDir dir{"printer_test"};
    const std::string output = dir.path("lpt1.out");
};

// One printer state seen from both sides. The BIOS value follows from the port value: keep bits
// 7-3, then invert /ACK and /ERROR (XOR 0x48). For ready, 0xDF & 0xF8 = 0xD8, and 0xD8 ^ 0x48 =
// 0x90; for error, 0xD7 gives 0xD0 and then 0x98. A new row must keep the two in step.
struct ConditionCase {
    const char* name;
    // Empty means that no condition is set, which is the ready printer.
    std::optional<PrinterCondition> condition;
    uint8_t status_port;
    uint8_t bios_ah;
};
const ConditionCase CONDITION_CASES[] = {
    {"ready", std::nullopt, 0xDF, 0x90},
    {"busy", PrinterCondition::Busy, 0x5F, 0x10},
    {"paper out", PrinterCondition::PaperOut, 0xFF, 0xB0},
    {"off line", PrinterCondition::Offline, 0xCF, 0x80},
    {"error", PrinterCondition::Error, 0xD7, 0x98},
};

// ---- the adapter and the printer ------------------------------------------------------------

TEST_F(PrinterTest, StrobePulsePrintsTheLatchThenBusyThenAck) {
    sim::Printer p(output);
    ASSERT_TRUE(p.present());
    EXPECT_FALSE(p.output_failed());
    const uint64_t t = 1'000'000;
    p.port_out(sim::LPT1_DATA_PORT, 'A', t);
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_IDLE | sim::PRINTER_CONTROL_STROBE, t + 1000);
    EXPECT_EQ(file_bytes(output), "") << "the byte is taken at the end of the pulse";
    EXPECT_EQ(p.port_in(sim::LPT1_DATA_PORT, t + 1500), 'A') << "the data latch reads back";
    const uint64_t end = t + 2000;
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_IDLE, end);
    EXPECT_EQ(file_bytes(output), "A");

    struct Moment {
        uint64_t after_ns;
        uint8_t status;
    };
    // Times count from the end of the strobe. Each change is checked on the last nanosecond before
    // it and on the first one after it. Bit 7 is low while busy and bit 6 is /ACK: 0x5F has bit 7
    // clear, 0x9F has bit 7 set and bit 6 clear, 0xDF has both set.
    const Moment moments[] = {
        {0, 0x5F},                                                          // busy
        {sim::PRINTER_BUSY_NS - 1, 0x5F},
        {sim::PRINTER_BUSY_NS, 0x9F},                                       // /ACK low
        {sim::PRINTER_BUSY_NS + sim::PRINTER_ACK_NS - 1, 0x9F},
        {sim::PRINTER_BUSY_NS + sim::PRINTER_ACK_NS, 0xDF},                 // ready
    };
    const auto case_name = [&](const Moment& mo) { return "at +" + std::to_string(mo.after_ns) + " ns"; };
    testing_support::for_each_case(moments, case_name, [&](const Moment& mo) {
        EXPECT_EQ(p.port_in(sim::LPT1_STATUS_PORT, end + mo.after_ns), mo.status);
    });
    // The same two boundaries, asked for as the next change after a given time. A query made
    // exactly on a boundary must return the following one, and UINT64_MAX says that nothing more
    // is due.
    EXPECT_EQ(p.next_status_change_ns(end), end + sim::PRINTER_BUSY_NS);
    EXPECT_EQ(p.next_status_change_ns(end + sim::PRINTER_BUSY_NS), end + sim::PRINTER_BUSY_NS + sim::PRINTER_ACK_NS);
    EXPECT_EQ(p.next_status_change_ns(end + sim::PRINTER_BUSY_NS + sim::PRINTER_ACK_NS), UINT64_MAX);

    // The pulses end 20 us apart, which has to be longer than the busy time or the later byte
    // would be dropped.
    strobe(p, 'B', end + 20'000);
    strobe(p, 'C', end + 40'000);
    EXPECT_EQ(file_bytes(output), "ABC");
}

TEST_F(PrinterTest, StrobeWhileBusyOrInitIsLost) {
    sim::Printer p(output);
    strobe(p, 'A', 0);
    strobe(p, 'B', 3000);  // 1 us after A's pulse ended: still busy
    // SELECT_IN without the /INIT bit holds the printer in reset, during which it reports busy.
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_SELECT_IN, 100'000);  // /INIT low
    EXPECT_EQ(p.port_in(sim::LPT1_STATUS_PORT, 101'000) & sim::PRINTER_STATUS_NOT_BUSY, 0);
    // No new data is written here, so the latch still holds 'B'. If either this strobe or the
    // earlier one were accepted, a 'B' would show up between 'A' and 'D'.
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_SELECT_IN | sim::PRINTER_CONTROL_STROBE, 102'000);
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_SELECT_IN, 103'000);
    p.port_out(sim::LPT1_CONTROL_PORT, sim::PRINTER_CONTROL_IDLE, 200'000);
    strobe(p, 'D', 300'000);
    EXPECT_EQ(file_bytes(output), "AD");
}

// The latch keeps five bits and the upper three read as ones: 0x12 comes back as 0xF2, 0x00 as
// 0xE0.
TEST_F(PrinterTest, ControlLatchReadsBackWithTheUpperBitsSet) {
    sim::Printer p(output);
    EXPECT_EQ(p.port_in(sim::LPT1_CONTROL_PORT, 0), 0xEC) << "as POST leaves it";
    const auto case_name = [&](const uint8_t v) { return "control " + std::to_string(v); };
    testing_support::for_each_case({uint8_t(0x00), uint8_t(0x1F), uint8_t(0xFF), uint8_t(0x12)},
                                   case_name, [&](const uint8_t v) {
        p.port_out(sim::LPT1_CONTROL_PORT, v, 0);
        EXPECT_EQ(p.port_in(sim::LPT1_CONTROL_PORT, 0), uint8_t(0xE0 | (v & 0x1F)));
    });
}

TEST_F(PrinterTest, EachConditionDrivesItsStatusLineAndStopsPrinting) {
    testing_support::for_each_case(CONDITION_CASES, [&](const ConditionCase& c) {
        // The cases share one path, and the ready case leaves an 'X' in it that a later case must
        // not find.
        std::filesystem::remove(output);
        sim::Printer p(output);
        if (c.condition) p.set_condition(*c.condition, true);
        EXPECT_EQ(p.port_in(sim::LPT1_STATUS_PORT, 0), c.status_port);
        strobe(p, 'X', 0);
        EXPECT_EQ(file_bytes(output), c.condition ? "" : "X");
        if (c.condition) {
            p.set_condition(*c.condition, false);
            EXPECT_EQ(p.port_in(sim::LPT1_STATUS_PORT, 0), 0xDF) << "cleared again";
        }
    });
}

TEST_F(PrinterTest, NoPrinterLeavesThePortsFloatingAndTheBiosWithoutAPort) {
    // An empty path means no printer at all: writes have no effect and reads give 0xFF.
    sim::Printer p("");
    EXPECT_FALSE(p.present());
    const auto case_name = [&](const uint16_t port) { return "port " + std::to_string(port); };
    testing_support::for_each_case({sim::LPT1_DATA_PORT, sim::LPT1_STATUS_PORT, sim::LPT1_CONTROL_PORT},
                                   case_name, [&](const uint16_t port) {
        p.port_out(port, 0x00, 0);
        EXPECT_EQ(p.port_in(port, 0), 0xFF);
    });

    SimPc pc;
    EXPECT_EQ(pc.m.load<uint16_t>(BDA_ADDR(lpt_port)), 0);
    // Bits 15-14 of the equipment word hold the number of printers.
    EXPECT_EQ(pc.m.load<uint16_t>(BDA_ADDR(equipment)) >> 14, 0) << "no printer in the equipment word";
    const auto case_name2 = [&](const uint16_t ax) { return "ax " + std::to_string(ax); };
    testing_support::for_each_case({uint16_t(0x0041), uint16_t(0x0100), uint16_t(0x0200)},
                                   case_name2, [&](const uint16_t ax) {
        EXPECT_EQ(int17(pc.m, ax).ax, ax) << "the BIOS returns AH as it came";
    });
}

TEST_F(PrinterTest, OutputThatCannotBeOpenedIsAPrinterInError) {
    // The directory `missing` is not created, so the open fails. The printer still counts as
    // present, because a path was given, but it reports 0xC7: the ready value 0xDF with bits 4 and
    // 3 cleared.
    sim::Printer p(dir.path("missing/lpt1.out"));
    EXPECT_TRUE(p.present());
    EXPECT_TRUE(p.output_failed());
    EXPECT_EQ(p.port_in(sim::LPT1_STATUS_PORT, 0), 0xC7) << "not selected, /ERROR low";
}

// ---- INT 17h ------------------------------------------------------------------------------

TEST_F(PrinterTest, BiosListsThePrinterAtPowerOn) {
    SimPc pc(with_printer());
    EXPECT_EQ(pc.m.load<uint16_t>(BDA_ADDR(lpt_port)), sim::LPT1_DATA_PORT);
    EXPECT_EQ(pc.m.load<uint16_t>(BDA_ADDR(equipment)) >> 14, 1);
    EXPECT_NE(pc.m.load<uint8_t>(BDA_ADDR(lpt_timeout)), 0);
}

TEST_F(PrinterTest, BiosStatusReportsEachLine) {
    testing_support::for_each_case(CONDITION_CASES, [&](const ConditionCase& c) {
        SimPc pc(with_printer());
        if (c.condition) pc.m.printer().set_condition(*c.condition, true);
        // Function 2 with 0x55 in AL as a marker, to show that the status call changes AH alone.
        const pc::Regs r = int17(pc.m, 0x0255);
        EXPECT_EQ(r.ah(), c.bios_ah);
        EXPECT_EQ(r.al(), 0x55) << "AL is kept";
    });
}

TEST_F(PrinterTest, BiosPrintsBytesOneAfterAnother) {
    SimPc pc(with_printer());
    for (const char c : std::string("Hello\r\n")) {
        // The cast to uint8_t matters for characters from 0x80 up: a signed char would be
        // sign-extended into AH and select another function.
        const pc::Regs r = int17(pc.m, uint16_t(0x0000 | uint8_t(c)));
        EXPECT_EQ(r.ah() & sim::PRINTER_AH_REFUSED, 0) << "byte " << int(c);
        EXPECT_EQ(r.ah() & sim::PRINTER_AH_NOT_BUSY, 0) << "read right after the strobe: busy";
    }
    EXPECT_EQ(file_bytes(output), "Hello\r\n");
    EXPECT_EQ(int17(pc.m, 0x0200).ah(), 0x90);
}

TEST_F(PrinterTest, BiosWaitsForABusyPrinterAndGivesUpAfterTheTimeout) {
    SimPc pc(with_printer());
    pc.m.store<uint8_t>(BDA_ADDR(lpt_timeout), 2);
    pc.m.printer().set_condition(PrinterCondition::Busy, true);
    const uint64_t start = pc.m.now_ns();
    const pc::Regs r = int17(pc.m, 0x0041);
    const uint64_t waited = pc.m.now_ns() - start;
    // 0x10 is what the busy row of CONDITION_CASES gives for AH; the timeout bit comes on top of
    // it.
    EXPECT_EQ(r.ah(), 0x10 | sim::PRINTER_AH_TIMEOUT);
    EXPECT_EQ(file_bytes(output), "");
    // The AT BIOS's count: 2 x 4 x 65,536 status polls of an I/O cycle each.
    const uint64_t timeout = 2 * 4 * 65'536 * sim::ISA_IO_ACCESS_NS;
    // The wait is measured in the machine's virtual time. For a timeout of 2 it is 524,288 polls,
    // and the upper bound leaves 100 us for the rest of the call.
    EXPECT_GE(waited, timeout);
    EXPECT_LT(waited, timeout + 100 * sim::NS_PER_US);
}

TEST_F(PrinterTest, BiosPrintReportsPaperOutAndPrintsNothing) {
    SimPc pc(with_printer());
    pc.m.printer().set_condition(PrinterCondition::PaperOut, true);
    const pc::Regs r = int17(pc.m, 0x0041);
    EXPECT_NE(r.ah() & sim::PRINTER_AH_PAPER_OUT, 0);
    // Unlike a busy printer, one without paper keeps its not-busy line high (0xFF in the table),
    // so the call must fail without running into the timeout.
    EXPECT_EQ(r.ah() & sim::PRINTER_AH_TIMEOUT, 0);
    EXPECT_EQ(file_bytes(output), "");
}

TEST_F(PrinterTest, BiosInitialisePulsesInitAndLeavesThePrinterReady) {
    SimPc pc(with_printer());
    std::vector<sim::BusEvent> log;
    pc.m.set_bus_log(&log);
    pc.m.port_out(sim::LPT1_CONTROL_PORT, 0x00);  // held in reset by the program
    EXPECT_EQ(int17(pc.m, 0x0200).ah() & sim::PRINTER_AH_NOT_BUSY, 0);
    EXPECT_EQ(int17(pc.m, 0x0100).ah(), 0x90);
    EXPECT_EQ(pc.m.port_in(sim::LPT1_CONTROL_PORT), 0xEC);
    bool init_low = false;
    // The log also holds the test's own write of 0x00, which drives /INIT low too. Matching the
    // exact value SELECT_IN keeps that write from passing for the BIOS's pulse.
    for (const sim::BusEvent& e : log)
        init_low = init_low || (e.kind == sim::BusEvent::Kind::PortOut && e.address == sim::LPT1_CONTROL_PORT &&
                                e.value == sim::PRINTER_CONTROL_SELECT_IN);
    EXPECT_TRUE(init_low) << "/INIT driven low by the BIOS";
}

TEST_F(PrinterTest, BiosIgnoresPortsTheDataAreaDoesNotList) {
    SimPc pc(with_printer());
    // The word after the three port addresses is no fourth port, whatever it holds.
    pc.m.store<uint16_t>(BDA_ADDR(ebda_segment), sim::LPT1_DATA_PORT);
    const auto case_name = [&](const uint16_t dx) { return "dx " + std::to_string(dx); };
    // Indexes 1 and 2 are slots with no port in them, 3 would reach the word planted above, and
    // 0xFFFF lies far outside the table. AX coming back unchanged shows that the call was ignored.
    testing_support::for_each_case({uint16_t(1), uint16_t(2), uint16_t(3), uint16_t(0xFFFF)},
                                   case_name, [&](const uint16_t dx) {
        EXPECT_EQ(int17(pc.m, 0x0041, dx).ax, 0x0041);
    });
    EXPECT_EQ(file_bytes(output), "");
}

// ---- INT 05h ------------------------------------------------------------------------------

TEST_F(PrinterTest, PrintScreenPrintsEveryRowWithItsBlanks) {
    SimPc pc(with_printer());
    // Writes the character bytes and leaves the attributes alone: a text cell is two bytes,
    // character first. Row 12, column 70 is cell 1030, at offset 2060.
    auto put = [&](int row, int col, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i)
            pc.m.store<uint8_t>(uint32_t(pc.m.video_base() + (row * 80 + col + i) * 2), uint8_t(s[i]));
    };
    put(0, 0, "Top line");
    put(12, 70, "right edge");
    put(24, 0, "Bottom");
    pc.m.store<uint8_t>(pc.m.video_base() + (24 * 80 + 7) * 2, 0);  // a NUL cell prints as a blank

    pc::Regs r;
    pc.m.software_interrupt(0x05, r);
    EXPECT_EQ(pc.m.load<uint8_t>(sim::PRINT_SCREEN_STATUS), 0);

    // A leading CR LF, then 25 rows of 80 characters with CR LF each: 2 + 25 * 82 = 2052 bytes.
    // Trailing blanks are kept.
    std::string expected = "\r\n";
    for (int row = 0; row < 25; ++row) {
        std::string line(80, ' ');
        if (row == 0) line.replace(0, 8, "Top line");
        if (row == 12) line.replace(70, 10, "right edge");
        if (row == 24) line.replace(0, 6, "Bottom");
        expected += line + "\r\n";
    }
    EXPECT_EQ(file_bytes(output), expected);
}

// The status byte reads 0 after a good print, 1 while one is running and 0xFF after a failure. A
// request that finds 1 must leave it at 1 and print nothing, even with the printer ready.
TEST_F(PrinterTest, PrintScreenStatusOnFailure) {
    struct Case {
        const char* name;
        bool printer;
        std::optional<PrinterCondition> condition;
        uint8_t status_before;
        uint8_t status_after;
    };
    const Case cases[] = {
        {.name = "no printer",
         .printer = false,
         .condition = std::nullopt,
         .status_before = 0x00,
         .status_after = 0xFF},
        {.name = "paper out",
         .printer = true,
         .condition = PrinterCondition::PaperOut,
         .status_before = 0x00,
         .status_after = 0xFF},
        {.name = "busy for good",
         .printer = true,
         .condition = PrinterCondition::Busy,
         .status_before = 0x00,
         .status_after = 0xFF},
        {.name = "one already running",
         .printer = true,
         .condition = std::nullopt,
         .status_before = 0x01,
         .status_after = 0x01},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        std::filesystem::remove(output);
        SimPc pc(c.printer ? with_printer() : sim::Config{});
        // The shortest non-zero timeout, to limit how long the busy case polls before it gives up.
        pc.m.store<uint8_t>(BDA_ADDR(lpt_timeout), 1);
        if (c.condition) pc.m.printer().set_condition(*c.condition, true);
        pc.m.store<uint8_t>(sim::PRINT_SCREEN_STATUS, c.status_before);
        pc::Regs r;
        pc.m.software_interrupt(0x05, r);
        EXPECT_EQ(pc.m.load<uint8_t>(sim::PRINT_SCREEN_STATUS), c.status_after);
        EXPECT_EQ(file_bytes(output), "");
    });
}

}  // namespace

// Paper the printer took that the file did not keep would be lost in silence: the run ends.
TEST_F(PrinterTest, OutputThatCannotBeWrittenEndsTheRunWith124) {
    // The block runs in a child process, since the exit would otherwise end the test program. On
    // Linux /dev/full opens normally and fails on writing, so this takes a different path from a
    // file that cannot be opened, which merely puts the printer in error.
    EXPECT_EXIT(
        {
            sim::Printer p("/dev/full");
            strobe(p, 'A', 1'000'000);
        },
        testing::ExitedWithCode(sim::SIM_EXIT_FILE_FAILED), "TARNWICK_SIM_PRINTER: cannot write /dev/full");
}
