// Paged reports against the simulated PC: blocks buffered and flushed through the page
// check, the page's end and the printer setup command, output to the standard printer
// stream (DOS's PRN handle, on to LPT1) or to a file, and the buffers' limits; and the
// printer ports by number through the BIOS and its data area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/util_test_pc.h"
#include "tests/support/sim_pc.h"
#include "tests/support/table.h"
#include "textwin/bios_services.h"
#include "textwin/util/printer_port.h"
#include "textwin/util/report.h"

namespace {

constexpr char FORM_FEED = '\x0C';

// Every test starts from the state a program starts with, and leaves it so.
void reset_report_state() {
    // The close comes first, while report_out still names the stream a test left open; with
    // report_out set back earlier, the close could no longer find it. The setup values of 0 and 0
    // are what make the plain command ~L0X0D0T24G2; in the tests below.
    report_close();
    report_out = REPORT_STANDARD_PRINTER;
    report_to_file = 0;
    std::memset(report_file_name, 0, sizeof report_file_name);
    report_reset();
    page_length = 54;
    report_setup(0, 0);
}

struct ReportPc : util_test::Pc {
    ReportPc() { reset_report_state(); }
    ~ReportPc() { reset_report_state(); }
};

// Returns the number of lines it prints, which the page check adds to the count: after a break, 2
// and a block of 5 give a line_count of 7. The page number has already moved on when it runs, so a
// break on page 1 prints PAGE 2.
int16_t two_line_header() {
    report_print("PAGE %d\n", page_number);
    report_print("====\n");
    return 2;
}

void footer() { report_print("FOOTER\n"); }

std::string block_of(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "item " + std::to_string(i) + "\n";
    return text;
}

void buffer_block(int lines) {
    for (int i = 1; i <= lines; ++i) report_printf("item %d\n", i);
}

// ---- the page check ------------------------------------------------------------------------

TEST(ReportPageCheck, BlockAtFiftyOfFiftyFourLines) {
    const std::string rule = "  ----------\n";  // 10 dashes in 12 columns
    // Comes from report_setup(-10, 66): the second value follows L, the first follows X without
    // its sign, and the sign itself selects D4 in place of D0.
    const std::string setup = "~L66X10D4T24G2;";
    struct Case {
        const char* name;
        int16_t page_number, lines, rule_length;
        ReportFooter footer;
        int16_t result;
        std::string printed;
        int16_t line_count_after, page_number_after;
    };
    // With 50 lines used of 54, a block of 4 ends exactly on the last line and stays, while 5
    // would make 55 and starts a page. Page number 0 means no page has been opened, so its first
    // break sends the setup command and prints no rule, footer or form feed.
    const Case cases[] = {
        {.name = "four lines fit",
         .page_number = 1,
         .lines = 4,
         .rule_length = 10,
         .footer = footer,
         .result = 0,
         .printed = block_of(4),
         .line_count_after = 54,
         .page_number_after = 1},
        {.name = "five lines start a page",
         .page_number = 1,
         .lines = 5,
         .rule_length = 10,
         .footer = footer,
         .result = 1,
         .printed = rule + "FOOTER\n" + FORM_FEED + "PAGE 2\n====\n" + block_of(5),
         .line_count_after = 7,
         .page_number_after = 2},
        {.name = "no rule",
         .page_number = 1,
         .lines = 5,
         .rule_length = 0,
         .footer = footer,
         .result = 1,
         .printed = std::string("FOOTER\n") + FORM_FEED + "PAGE 2\n====\n" + block_of(5),
         .line_count_after = 7,
         .page_number_after = 2},
        {.name = "no footer",
         .page_number = 1,
         .lines = 5,
         .rule_length = 10,
         .footer = nullptr,
         .result = 1,
         .printed = rule + FORM_FEED + "PAGE 2\n====\n" + block_of(5),
         .line_count_after = 7,
         .page_number_after = 2},
        {.name = "four lines fit on the first page",
         .page_number = 0,
         .lines = 4,
         .rule_length = 10,
         .footer = footer,
         .result = 0,
         .printed = block_of(4),
         .line_count_after = 54,
         .page_number_after = 0},
        {.name = "first break sets the printer up",
         .page_number = 0,
         .lines = 5,
         .rule_length = 10,
         .footer = footer,
         .result = 1,
         .printed = setup + "PAGE 1\n====\n" + block_of(5),
         .line_count_after = 7,
         .page_number_after = 1},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        ReportPc pc;
        report_setup(-10, 66);
        // Set after the ReportPc is made, whose reset puts both counts at 0. buffer_block leaves
        // line_count alone, so the block's size is told to the page check as an argument.
        page_number = c.page_number;
        line_count = 50;
        buffer_block(c.lines);
        EXPECT_EQ(report_page_check(two_line_header, c.footer, c.lines, c.rule_length, 12), c.result);
        EXPECT_EQ(pc.printed(), c.printed);
        EXPECT_EQ(line_count, c.line_count_after);
        EXPECT_EQ(page_number, c.page_number_after);
        EXPECT_STREQ(report_buffer, "");
    });
}

TEST(ReportPageCheck, NegativeSetupValueSelectsD4OnceAndStaysPositive) {
    ReportPc pc;
    report_setup(-10, 66);
    report_reset();
    buffer_block(1);
    report_page_check(two_line_header, footer, 1, 0, 0);
    EXPECT_EQ(printer_setup_a, 10);
    EXPECT_EQ(printer_setup_b, 66);
    // From counts of 0 even a one-line block opens a page, which is how the setup command gets
    // sent again. The first use turned -10 into 10, so this time the same value gives D0.
    report_reset();
    buffer_block(1);
    report_page_check(two_line_header, footer, 1, 0, 0);
    EXPECT_EQ(pc.printed(), "~L66X10D4T24G2;PAGE 1\n====\nitem 1\n~L66X10D0T24G2;PAGE 1\n====\nitem 1\n");
}

TEST(ReportPageCheck, NullHeaderIsRefusedWithNothingDone) {
    ReportPc pc;
    page_number = 1;
    line_count = 53;
    buffer_block(3);
    EXPECT_EQ(report_page_check(nullptr, footer, 3, 10, 10), -1);
    EXPECT_EQ(std::string(report_buffer), block_of(3));
    EXPECT_EQ(line_count, 53);
    EXPECT_EQ(page_number, 1);
    EXPECT_EQ(pc.printed(), "");
}

// A whole report: every page opens with its header, holds at most page_length counted
// lines, and every page but the last ends with the rule and the footer before its form feed.
TEST(ReportPageCheck, AWholeReportPagesItsBlocks) {
    ReportPc pc;
    // Seven lines less the header's 2 leave 5 for blocks, whose sizes run 2, 3, 1 and repeat. Page
    // 1 takes blocks 1 and 2 and is full at 7; block 3 would make 8 and opens page 2.
    page_length = 7;
    report_reset();
    constexpr int BLOCKS = 23;
    for (int i = 1; i <= BLOCKS; ++i) {
        const int16_t lines = int16_t(i % 3 + 1);
        for (int line = 0; line < lines; ++line) report_printf("block %d line %d\n", i, line);
        report_page_check(two_line_header, footer, lines, 4, 4);
    }

    std::vector<std::string> pages;
    std::string page;
    for (char ch : pc.printed()) {
        if (ch != FORM_FEED) {
            page += ch;
            continue;
        }
        pages.push_back(page);
        page.clear();
    }
    pages.push_back(page);
    ASSERT_GT(pages.size(), 3u);
    ASSERT_EQ(pages[0].rfind("~L0X0D0T24G2;", 0), 0u);
    // The setup command is sent once, ahead of page 1, and is taken off so that this page meets
    // the same header check as the others.
    pages[0].erase(0, std::strlen("~L0X0D0T24G2;"));
    std::string items;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::string header = "PAGE " + std::to_string(p + 1) + "\n====\n";
        ASSERT_EQ(pages[p].rfind(header, 0), 0u) << pages[p];
        std::string body = pages[p].substr(header.size());
        if (p + 1 < pages.size()) {
            const std::string end = "----\nFOOTER\n";
            ASSERT_GE(body.size(), end.size());
            EXPECT_EQ(body.substr(body.size() - end.size()), end);
            body.erase(body.size() - end.size());
        }
        const long lines = std::count(body.begin(), body.end(), '\n');
        // The 2 are the header's lines. The rule and the footer are not counted, so a full page of
        // 7 prints 9 lines.
        EXPECT_LE(lines + 2, page_length);
        items += body;
    }
    std::string expected;
    for (int i = 1; i <= BLOCKS; ++i)
        for (int line = 0; line < i % 3 + 1; ++line)
            expected += "block " + std::to_string(i) + " line " + std::to_string(line) + "\n";
    EXPECT_EQ(items, expected);
}

// ---- the block buffer ----------------------------------------------------------------------

TEST(ReportBuffer, TextWithPercentSignsIsWrittenUnchanged) {
    ReportPc pc;
    // Text copied to report_end() goes in without formatting, so its percent signs must come out
    // as they went in. report_printf then appends after it, and the flush counts the two line
    // ends.
    std::strcpy(report_end(), "100%d %s %% done\n");
    report_printf("%d%%\n", 50);
    report_flush();
    EXPECT_EQ(pc.printed(), "100%d %s %% done\n50%\n");
    EXPECT_EQ(line_count, 2);
}

TEST(ReportBuffer, PiecesAreCutAndBlocksThatWouldOverflowAreDropped) {
    ReportPc pc;
    // A piece holds REPORT_LINE_LIMIT bytes with its terminator, so these 600 characters are cut
    // to 499. The x at the end finds 1,999 characters and a terminator filling the 2,000 and is
    // left out, with the text before it untouched.
    const std::string long_piece(REPORT_LINE_LIMIT + 100, 'p');
    report_printf("%s", long_piece.c_str());
    EXPECT_EQ(std::strlen(report_buffer), size_t(REPORT_LINE_LIMIT - 1));
    report_printf("%s", long_piece.c_str());
    report_printf("%s", long_piece.c_str());
    report_printf("%s", long_piece.c_str());  // 4 x 499 = 1,996
    report_printf("abc");                     // 1,999: still below the limit
    EXPECT_EQ(std::strlen(report_buffer), size_t(REPORT_BUFFER_LIMIT - 1));
    report_printf("x");  // would make 2,000
    EXPECT_EQ(std::strlen(report_buffer), size_t(REPORT_BUFFER_LIMIT - 1));
    EXPECT_EQ(std::string(report_buffer).substr(REPORT_BUFFER_LIMIT - 4), "abc");
}

TEST(ReportBuffer, EndStaysInsideABufferACallerFilledToTheBrim) {
    ReportPc pc;
    // Fills every byte and leaves no terminator. report_end then has to write one over the last z,
    // so 1,999 of the 2,000 are printed.
    std::memset(report_buffer, 'z', REPORT_BUFFER_LIMIT);
    EXPECT_EQ(report_end(), report_buffer + REPORT_BUFFER_LIMIT - 1);
    EXPECT_EQ(report_buffer[REPORT_BUFFER_LIMIT - 1], '\0');
    report_flush();
    EXPECT_EQ(pc.printed(), std::string(REPORT_BUFFER_LIMIT - 1, 'z'));
    EXPECT_EQ(report_end(), report_buffer);
}

TEST(ReportBuffer, ResetEmptiesTheBufferAndTheCounts) {
    ReportPc pc;
    report_printf("left over\n");
    line_count = 12;
    page_number = 3;
    report_reset();
    EXPECT_STREQ(report_buffer, "");
    EXPECT_EQ(line_count, 0);
    EXPECT_EQ(page_number, 0);
}

// ---- direct output -------------------------------------------------------------------------

TEST(ReportPrint, RulesAndLongLinesGoStraightToTheStream) {
    ReportPc pc;
    // The dashes are set to the right in the width: 5 in 8 gives three blanks and five dashes. A
    // width of 2 under 6 dashes adds no blanks and cuts none, and a length of 0 leaves just the
    // blanks.
    report_rule(5, 8);
    report_rule(6, 2);
    report_rule(0, 3);
    // Three times the limit at which report_printf cuts, to show that report_print does not cut.
    // line_count stays at 0, as lines sent straight to the stream are not counted by these calls.
    const std::string long_line(3 * REPORT_LINE_LIMIT, 'q');
    report_print("%s|\n", long_line.c_str());
    EXPECT_EQ(pc.printed(), "   -----\n------\n   \n" + long_line + "|\n");
    EXPECT_EQ(line_count, 0);
}

// ---- where reports go ----------------------------------------------------------------------

TEST(ReportOpen, PrinterMustBeReady) {
    using C = sim::PrinterCondition;
    struct Case {
        const char* name;
        std::vector<C> conditions;
        int16_t result;
    };
    const Case cases[] = {
        {"ready", {}, 0},
        {"paper out", {C::PaperOut}, 1},
        {"error", {C::Error}, 1},
        {"paper out and error", {C::PaperOut, C::Error}, 1},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        ReportPc pc;
        for (C condition : c.conditions) pc.m.printer().set_condition(condition, true);
        EXPECT_EQ(report_open(), c.result);
        EXPECT_EQ(report_out.file, nullptr);
    });
}

TEST(ReportOpen, FlushToAPrinterThatRefusesIsAnError) {
    ReportPc pc;
    ASSERT_EQ(report_open(), 0);
    report_printf("one\n");
    EXPECT_EQ(report_flush(), 0);
    pc.m.printer().set_condition(sim::PrinterCondition::PaperOut, true);
    report_printf("two\n");
    EXPECT_EQ(report_flush(), EOF);
    EXPECT_EQ(pc.printed(), "one\n");
}

TEST(ReportOpen, FileIsEmptiedWrittenAndClosed) {
    ReportPc pc;
    {
        // The inner block closes the stream, so the old text is on disk before report_open. It is
        // longer than the new report, so a file that was not emptied would keep its tail.
        std::ofstream old(pc.dir.path("REPORT.TXT"));
        old << "an older report, longer than the new one\n";
    }
    report_to_file = REPORT_TO_FILE;
    std::strcpy(report_file_name, "REPORT.TXT");
    ASSERT_EQ(report_open(), 0);
    ASSERT_NE(report_out.file, nullptr);
    report_reset();
    report_printf("line %d\n", 1);
    report_page_check(two_line_header, footer, 1, 0, 0);
    EXPECT_EQ(report_close(), 0);
    EXPECT_EQ(report_out.file, nullptr);
    EXPECT_EQ(pc.dir.read("REPORT.TXT"), "~L0X0D0T24G2;PAGE 1\n====\nline 1\n");
    EXPECT_EQ(pc.printed(), "");
}

TEST(ReportOpen, FileThatCannotBeOpenedFails) {
    ReportPc pc;
    report_to_file = REPORT_TO_FILE;
    std::strcpy(report_file_name, "NODIR/R.TXT");
    EXPECT_EQ(report_open(), 1);
    EXPECT_EQ(report_out.file, nullptr);
}

TEST(ReportOpen, AFileNameFillingTheFieldIsCutToItsLastByte) {
    ReportPc pc;
    report_to_file = REPORT_TO_FILE;
    std::memset(report_file_name, 'N', sizeof report_file_name);
    ASSERT_EQ(report_open(), 0);
    report_close();
    EXPECT_TRUE(std::filesystem::exists(pc.dir.path(std::string(REPORT_FILE_NAME_BYTES - 1, 'N'))));
}

TEST(ReportClose, AStreamTheApplicationSetStaysOpen) {
    ReportPc pc;
    FILE* own = std::fopen("OWN.TXT", "w");
    ASSERT_NE(own, nullptr);
    // A stream put in by the application is used for output but is still its own: report_close
    // must not close it, which the second fputs shows.
    report_out.file = own;
    report_print("first\n");
    report_close();
    EXPECT_EQ(std::fputs("second\n", own), 1);
    std::fclose(own);
    EXPECT_EQ(pc.dir.read("OWN.TXT"), "first\nsecond\n");
}

// ---- printer ports --------------------------------------------------------------------------

constexpr uint16_t PORT_A = 0x3BC, PORT_B = 0x378, PORT_C = 0x278;

TEST(PrinterPorts, SwapExchangesPrinterOneWithPrinterN) {
    struct Case {
        int16_t n;
        int16_t result;
        std::vector<uint16_t> ports;
    };
    const auto case_name = [&](const Case& c) { return "lpt_swap(" + std::to_string(c.n) + ")"; };
    // Swapping 1 with itself is a success that changes nothing; 4, 0 and -1 are refused with 1 and
    // leave the table as it was.
    testing_support::for_each_case({Case{1, 0, {PORT_A, PORT_B, PORT_C}}, Case{2, 0, {PORT_B, PORT_A, PORT_C}},
                                    Case{3, 0, {PORT_C, PORT_B, PORT_A}}, Case{4, 1, {PORT_A, PORT_B, PORT_C}},
                                    Case{0, 1, {PORT_A, PORT_B, PORT_C}}, Case{-1, 1, {PORT_A, PORT_B, PORT_C}}},
                                   case_name, [&](const Case& c) {
        util_test::Pc pc;
        const uint32_t table = BDA_ADDR(lpt_port);
        const uint16_t installed[] = {PORT_A, PORT_B, PORT_C};
        // The table has a 16-bit port per printer, so printer 3 is at offset 4. Three different
        // ports are stored so that each move can be seen.
        for (int i = 0; i < 3; ++i) pc.m.store<uint16_t>(table + 2 * i, installed[i]);
        EXPECT_EQ(lpt_swap(c.n), c.result);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pc.m.load<uint16_t>(table + 2 * i), c.ports[i]) << "printer " << i + 1;
    });
}

TEST(PrinterPorts, CountComesFromTheEquipmentWord) {
    {
        util_test::Pc pc;
        EXPECT_EQ(printer_count(), 1);
    }
    testing_support::SimPc without_printer;
    EXPECT_EQ(printer_count(), 0);
}

TEST(PrinterPorts, TimeOutIsPrinterOnesByte) {
    util_test::Pc pc;
    // The time-outs are one byte each, side by side; the neighbour's is kept to show that a write
    // meant for printer 1 does not spill into it.
    const uint8_t second = pc.m.load<uint8_t>(BDA_ADDR(lpt_timeout) + 1);
    lpt_set_timeout(0x2C);
    EXPECT_EQ(pc.m.load<uint8_t>(BDA_ADDR(lpt_timeout)), 0x2C);
    EXPECT_EQ(pc.m.load<uint8_t>(BDA_ADDR(lpt_timeout) + 1), second);
}

TEST(PrinterPorts, ReadyIsTheNotBusyBit) {
    util_test::Pc pc;
    EXPECT_NE(lpt_ready(1), 0);
    pc.m.printer().set_condition(sim::PrinterCondition::Busy, true);
    EXPECT_EQ(lpt_ready(1), 0);
}

TEST(PrinterPorts, CharactersAndTextsGoToTheNumberedPort) {
    util_test::Pc pc;
    EXPECT_EQ(lpt_putc_port('>', 1), 0);
    EXPECT_EQ(lpt_puts_port("text\r\n", 1), 0);
    EXPECT_EQ(lpt_puts_port("", 1), 0);
    EXPECT_EQ(pc.printed(), ">text\r\n");
}

TEST(PrinterPorts, RefusalsAndPortsWithoutAnAdapter) {
    util_test::Pc pc;
    EXPECT_EQ(lpt_putc_port('a', 2), -1) << "no adapter listed for printer 2";
    EXPECT_EQ(lpt_putc_port('a', 0), -1);
    EXPECT_EQ(lpt_puts_port("a", 4), -1);
    EXPECT_EQ(lpt_puts_port(nullptr, 1), -1);
    pc.m.printer().set_condition(sim::PrinterCondition::PaperOut, true);
    EXPECT_EQ(lpt_putc_port('a', 1), LPT_OUT_OF_PAPER);
    EXPECT_EQ(lpt_puts_port("abc", 1), LPT_OUT_OF_PAPER);
    EXPECT_EQ(pc.printed(), "");
    // After a swap, printer 2 is the adapter.
    pc.m.printer().set_condition(sim::PrinterCondition::PaperOut, false);
    lpt_swap(2);
    // The swap moved the adapter to entry 2 and left entry 1 without one, so the two results
    // change places.
    EXPECT_EQ(lpt_putc_port('b', 1), -1);
    EXPECT_EQ(lpt_putc_port('b', 2), 0);
    EXPECT_EQ(pc.printed(), "b");
}

TEST(PrinterPorts, PrintScreenPrintsTheTextScreen) {
    util_test::Pc pc;
    const std::string top = "Report of the day";
    // Written straight to text memory, character in the low byte and attribute 07 in the high one:
    // R, 52 hex, becomes 0752. The cast to uint8_t keeps a character above 7F from spreading its
    // sign into the attribute.
    for (size_t i = 0; i < top.size(); ++i) pc.m.store<uint16_t>(uint32_t(0xB8000 + 2 * i), uint16_t(0x0700 | uint8_t(top[i])));
    print_screen();
    const std::string printed = pc.printed();
    ASSERT_EQ(printed.rfind("\r\n" + top, 0), 0u);
    // One line end comes before the screen and one after each of its 25 rows.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 26);
}

}  // namespace
