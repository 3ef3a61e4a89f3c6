// Dates and times as text from DOS's clock, numbers cut and rounded as text, and the
// blank-handling string utilities with their shared buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/core/util_test_pc.h"
#include "tests/support/table.h"
#include "textwin/util/date_text.h"
#include "textwin/util/number_text.h"
#include "textwin/util/string_text.h"

namespace {

using util_test::Pc;

// The Big5 bytes of 年, 月 and 日.
const std::string BIG5_YEAR = "\xA6\x7E", BIG5_MONTH = "\xA4\xEB", BIG5_DAY = "\xA4\xE9";

// ---- dates ---------------------------------------------------------------------------------

struct DateCase {
    int16_t year, month, day, roc_year, date_type;
    std::string text;
};

std::string describe(const DateCase& c) {
    return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " roc " +
           std::to_string(c.roc_year) + " type " + std::to_string(c.date_type);
}

const DateCase DATE_CASES[] = {
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = DATE_YYYY_DOT, .text = "1997.05.23"},
    // the four-digit year ignores the era
    {.year = 1997, .month = 5, .day = 23, .roc_year = 1, .date_type = DATE_YYYY_DOT, .text = "1997.05.23"},
    {.year = 1997,
     .month = 5,
     .day = 23,
     .roc_year = 1,
     .date_type = DATE_CHINESE,
     .text = "86" + BIG5_YEAR + "05" + BIG5_MONTH + "23" + BIG5_DAY},
    {.year = 1997,
     .month = 5,
     .day = 23,
     .roc_year = 0,
     .date_type = DATE_CHINESE,
     .text = "97" + BIG5_YEAR + "05" + BIG5_MONTH + "23" + BIG5_DAY},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = DATE_MDY_SLASH, .text = "05/23/97"},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 1, .date_type = DATE_MDY_SLASH, .text = "05/23/86"},
    // an unlisted type is yymmdd
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = 7, .text = "970523"},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = DATE_YYMMDD, .text = "970523"},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = DATE_YMD_SLASH, .text = "97/05/23"},
    {.year = 2003, .month = 11, .day = 2, .roc_year = 0, .date_type = DATE_YMD_DOT, .text = "03.11.02"},
    {.year = 2003, .month = 11, .day = 2, .roc_year = 1, .date_type = DATE_YMD_DOT, .text = "92.11.02"},
    // ROC year 100 cut to two digits
    {.year = 2011, .month = 1, .day = 1, .roc_year = 1, .date_type = DATE_YMD_DOT, .text = "00.01.01"},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 1, .date_type = DATE_YYYYMMDD, .text = "19970523"},
    {.year = 1997, .month = 5, .day = 23, .roc_year = 0, .date_type = DATE_MDYYYY_SLASH, .text = "05/23/1997"},
    // Fields wider than their layout are cut at the 14-byte buffer, never written past it.
    {.year = 12345, .month = 12345, .day = 12345, .roc_year = 0, .date_type = DATE_YYYY_DOT, .text = "12345.12345.1"},
};

TEST(DateText, EveryLayoutWithAndWithoutTheRocYear) {
    testing_support::for_each_case(DATE_CASES, [&](const DateCase& c) {
        const char* text = date_text(c.year, c.month, c.day, c.roc_year, c.date_type);
        EXPECT_EQ(text, date_text_buffer);
        EXPECT_EQ(std::string(text), c.text);
    });
}

TEST(DateText, TodayIsTheDateDosKeeps) {
    Pc pc;
    ASSERT_TRUE(pc.m.dos().set_date(1997, 5, 23));
    EXPECT_STREQ(today_text(0, DATE_YYYY_DOT), "1997.05.23");
    EXPECT_EQ(std::string(today_text(1, DATE_CHINESE)), "86" + BIG5_YEAR + "05" + BIG5_MONTH + "23" + BIG5_DAY);
    ASSERT_TRUE(pc.m.dos().set_date(2024, 2, 29));
    EXPECT_STREQ(today_text(0, DATE_MDY_SLASH), "02/29/24");
}

TEST(DateText, YymmddTextIsADateOfThe1900s) {
    struct Case {
        const char* text;
        int16_t roc_year, date_type;
        const char* expected;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.text); };
    const Case cases[] = {
        {"970523", 0, DATE_YYYYMMDD, "19970523"},
        {"970523", 1, DATE_YMD_DOT, "86.05.23"},
        {"050101", 0, DATE_YYYY_DOT, "1905.01.01"},
        // A short text reads as zeros past its end.
        {"9705", 0, DATE_YYYYMMDD, "19970500"},
        {"", 0, DATE_YYYYMMDD, "19000000"},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_STREQ(yymmdd_date_text(c.text, c.roc_year, c.date_type), c.expected);
    });
    EXPECT_EQ(yymmdd_date_text(nullptr, 0, DATE_YYYYMMDD), nullptr);
}

// ---- times ---------------------------------------------------------------------------------

// Sets the BIOS tick count to the time of day as DOS's clock driver reads it back.
void set_time_of_day(sim::Machine& m, unsigned hour, unsigned minute, unsigned second) {
    const uint64_t seconds = hour * 3600u + minute * 60u + second;
    m.store<uint32_t>(BDA_ADDR(timer_ticks), uint32_t((seconds * 1'193'180 + 65'535) / 65'536));
}

TEST(TimeText, KindsZeroAndOneAndAnyOtherLeavesTheBuffer) {
    Pc pc;
    set_time_of_day(pc.m, 13, 45, 30);
    EXPECT_STREQ(time_text(TIME_HHMMSS), "134530");
    EXPECT_STREQ(time_text(TIME_HH_MM_SS), "13:45:30");
    set_time_of_day(pc.m, 8, 5, 9);
    const auto case_name = [&](int16_t kind) { return testing::PrintToString(kind); };
    testing_support::for_each_case({int16_t(2), int16_t(-1), int16_t(99)}, case_name, [&](int16_t kind) {
        const char* text = time_text(kind);
        EXPECT_EQ(text, time_text_buffer);
        EXPECT_STREQ(text, "13:45:30");
    });
    EXPECT_STREQ(time_text(TIME_HH_MM_SS), "08:05:09");
}

// ---- numbers -------------------------------------------------------------------------------

TEST(CutDigits, KeepsTheFirstDigitsThatAreNotZeros) {
    struct Case {
        double value;
        int16_t n;
        double expected;
    };
    const auto case_name = [&](const Case& c) { return std::to_string(c.value) + " n " + std::to_string(c.n); };
    const Case cases[] = {
        {1234.5678, 2, 1200.0},
        {1005.25, 2, 1005.0},
        {-3.75, 2, -3.0},
        {0.012345, 3, 0.0123},
        {1234.5678, 0, 0.0},
        {1234.5678, 20, 1234.5678},
        {0.0, 3, 0.0},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        double value = c.value;
        cut_digits(&value, c.n);
        EXPECT_DOUBLE_EQ(value, c.expected);
    });
}

TEST(CutDigits, LeavesWhatIsNoNumberAndANullPointer) {
    double infinite = HUGE_VAL, not_a_number = std::nan("");
    cut_digits(&infinite, 2);
    cut_digits(&not_a_number, 2);
    cut_digits(nullptr, 2);
    EXPECT_EQ(infinite, HUGE_VAL);
    EXPECT_TRUE(std::isnan(not_a_number));
}

TEST(FixedText, DropsTrailingZerosAndThePointButNotTheZerosBeforeIt) {
    struct Case {
        double value;
        int16_t decimals;
        const char* expected;
    };
    const auto case_name = [&](const Case& c) { return std::to_string(c.value) + " to " + std::to_string(c.decimals); };
    const Case cases[] = {
        {3.14, 4, "3.14"},
        {0.05, 2, "0.05"},
        {12.0, 2, "12"},
        {-0.5, 1, "-0.5"},
        {100.0, 2, "100"},
        {100.0, 0, "100"},
        {2.675, 0, "3"},
        {1.005, 1, "1"},
        {-1234.5678, 2, "-1234.57"},
        {0.004, 2, "0"},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const char* text = fixed_text(c.value, c.decimals);
        EXPECT_EQ(text, text_buffer);
        EXPECT_STREQ(text, c.expected);
    });
    EXPECT_EQ(fixed_text(1.5, -1), nullptr);
}

TEST(FixedText, ALongResultIsCutAtTheSharedBuffer) {
    text_buffer[TEXT_BUFFER_BYTES - 1] = 'x';
    const std::string text = fixed_text(-1e250, 2);
    EXPECT_EQ(text.size(), size_t(TEXT_BUFFER_BYTES - 1));
    EXPECT_EQ(text[0], '-');
    EXPECT_EQ(text.find_first_not_of("0123456789", 1), std::string::npos) << "cut inside the integer digits";
}

TEST(TextIsZero, ReadsTheTextAsADecimalReal) {
    struct Case {
        const char* text;
        int16_t expected;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.text); };
    const Case cases[] = {
        {"0", 1},
        {"  0.000", 1},
        {"-0", 1},
        {"", 1},
        {"abc", 1},
        {"0.001", 0},
        {"12", 0},
        {" -3e2", 0},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(text_is_zero(c.text), c.expected);
    });
    EXPECT_EQ(text_is_zero(nullptr), -1);
}

TEST(RoundCents, RoundsThroughTheTenColumnText) {
    struct Case {
        double value;
        const char* text;
        double rounded;
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.text); };
    const Case cases[] = {
        {2.5551, "      2.56", 2.56},
        {-1.004, "     -1.00", -1.0},
        {1234567.891, "1234567.89", 1234567.89},
        {12345678901.0, "12345678901.00", 12345678901.0},
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        char buffer[32];
        const double* rounded = round_cents(buffer, sizeof buffer, c.value);
        EXPECT_STREQ(buffer, c.text);
        ASSERT_NE(rounded, nullptr);
        EXPECT_DOUBLE_EQ(*rounded, c.rounded);
    });
}

TEST(RoundCents, ASmallBufferGetsTheTextCutButTheValueIsWhole) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    const double* rounded = round_cents(buffer, 5, 98765.4321);
    EXPECT_STREQ(buffer, "  98");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_DOUBLE_EQ(*rounded, 98765.43);
    EXPECT_DOUBLE_EQ(*round_cents(nullptr, 0, 0.126), 0.13);
}

// ---- strings -------------------------------------------------------------------------------

struct StringCase {
    const char* text;
    const char* left_justified;
    const char* trimmed_right;
    const char* trimmed_both;
    const char* stripped;
};

TEST(StringText, BlankHandlingIntoTheSharedBuffer) {
    const auto case_name = [&](const StringCase& c) { return std::string("\"") + c.text + "\""; };
    const StringCase cases[] = {
        {.text = "   ab", .left_justified = "ab   ", .trimmed_right = "   ab", .trimmed_both = "ab", .stripped = "ab"},
        {.text = "  a b  ", .left_justified = "a b    ", .trimmed_right = "  a b", .trimmed_both = "a b", .stripped = "ab"},
        {.text = "    ", .left_justified = "    ", .trimmed_right = "", .trimmed_both = "", .stripped = ""},
        {.text = "", .left_justified = "", .trimmed_right = "", .trimmed_both = "", .stripped = ""},
        {.text = "x", .left_justified = "x", .trimmed_right = "x", .trimmed_both = "x", .stripped = "x"},
        // Tabs are not blanks.
        {.text = "\t a \t", .left_justified = "\t a \t", .trimmed_right = "\t a \t", .trimmed_both = "\t a \t",
         .stripped = "\ta\t"},
    };
    testing_support::for_each_case(cases, case_name, [&](const StringCase& c) {
        EXPECT_STREQ(left_justify(c.text), c.left_justified);
        EXPECT_STREQ(trim_right(c.text), c.trimmed_right);
        EXPECT_STREQ(trim_both(c.text), c.trimmed_both);
        const char* stripped = strip_blanks(c.text);
        EXPECT_EQ(stripped, text_buffer);
        EXPECT_STREQ(stripped, c.stripped);
    });
}

TEST(StringText, ResultsLongerThanTheBufferAreCut) {
    const std::string body(300, 'a');
    const std::string longest(TEXT_BUFFER_BYTES - 1, 'a');
    text_buffer[TEXT_BUFFER_BYTES - 1] = 'x';
    EXPECT_EQ(std::string(left_justify(("  " + body).c_str())), longest);
    EXPECT_EQ(std::string(trim_right((body + "  ").c_str())), longest);
    EXPECT_EQ(std::string(trim_both(("   " + body + "   ").c_str())), longest);
    EXPECT_EQ(std::string(strip_blanks((" " + body).c_str())), longest);
    // A text that fits once its blanks are gone is whole.
    const std::string spaced = std::string(150, ' ') + std::string(150, 'b');
    EXPECT_EQ(std::string(trim_both(spaced.c_str())), std::string(150, 'b'));
    EXPECT_EQ(std::string(strip_blanks(spaced.c_str())), std::string(150, 'b'));
}

TEST(StringText, NullTextsGiveNull) {
    EXPECT_EQ(left_justify(nullptr), nullptr);
    EXPECT_EQ(trim_right(nullptr), nullptr);
    EXPECT_EQ(trim_both(nullptr), nullptr);
    EXPECT_EQ(strip_blanks(nullptr), nullptr);
    EXPECT_EQ(last_nonblank(nullptr), nullptr);
    EXPECT_EQ(find_any(nullptr, "a"), nullptr);
    EXPECT_EQ(find_any("a", nullptr), nullptr);
}

TEST(StringText, LastNonblankAndFindAnyPointIntoTheText) {
    const char text[] = "ab c  ";
    EXPECT_EQ(last_nonblank(text), text + 3);
    EXPECT_EQ(last_nonblank("    "), nullptr);
    EXPECT_EQ(last_nonblank(""), nullptr);
    EXPECT_EQ(find_any(text, "xc "), text + 2);
    EXPECT_EQ(find_any(text, "xyz"), nullptr);
    EXPECT_EQ(find_any(text, ""), nullptr);
}

TEST(StringText, RepeatCharKeepsOneHeapString) {
    EXPECT_STREQ(repeat_char('-', 5), "-----");
    EXPECT_STREQ(repeat_char('=', 0), "");
    EXPECT_STREQ(repeat_char('=', -3), "");
    const std::string long_rule = repeat_char('*', 1000);
    EXPECT_EQ(long_rule, std::string(1000, '*'));
}

TEST(StringText, SwapStringsExchangesContents) {
    char a[16] = "first", b[16] = "2nd one";
    EXPECT_EQ(swap_strings(a, b), 0);
    EXPECT_STREQ(a, "2nd one");
    EXPECT_STREQ(b, "first");
    EXPECT_EQ(swap_strings(a, a), 0);
    EXPECT_STREQ(a, "2nd one");
    EXPECT_EQ(swap_strings(a, nullptr), -1);
    EXPECT_EQ(swap_strings(nullptr, b), -1);
}

}  // namespace
