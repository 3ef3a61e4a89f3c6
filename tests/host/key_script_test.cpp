// Key scripts: names, raw words, typed characters, line ends, literal '<', bad names, and
// the incremental parse that a stream needs.
#include "pc/host/key_script.h"
#include "tests/support/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using Keys = std::vector<ScriptKey>;

struct ScriptCase {
    std::string script;
    Keys keys;
};

void expect_parses(const std::vector<ScriptCase>& cases) {
    const auto case_name = [&](const ScriptCase& c) { return "script \"" + c.script + "\""; };
    testing_support::for_each_case(cases, case_name, [&](const ScriptCase& c) {
        Keys keys;
        KeyScriptError error;
        ASSERT_TRUE(parse_key_script(c.script, keys, error)) << error.message;
        EXPECT_EQ(keys, c.keys);
    });
}

TEST(KeyScript, EveryNameGivesItsKeyWord) {
    expect_parses({
        {"<Enter>", {0x1C0D}},   {"<Esc>", {0x011B}},      {"<Tab>", {0x0F09}},
        {"<Space>", {0x3920}},   {"<Bksp>", {0x0E08}},     {"<Up>", {0x4800}},
        {"<Down>", {0x5000}},    {"<Left>", {0x4B00}},     {"<Right>", {0x4D00}},
        {"<Home>", {0x4700}},    {"<End>", {0x4F00}},      {"<Ins>", {0x5200}},
        {"<Del>", {0x5300}},     {"<PgUp>", {0x4900}},     {"<PgDn>", {0x5100}},
        {"<F1>", {0x3B00}},      {"<F2>", {0x3C00}},       {"<F3>", {0x3D00}},
        {"<F4>", {0x3E00}},      {"<F5>", {0x3F00}},       {"<F6>", {0x4000}},
        {"<F7>", {0x4100}},      {"<F8>", {0x4200}},       {"<F9>", {0x4300}},
        {"<F10>", {0x4400}},     {"<C-Left>", {0x7300}},   {"<C-Right>", {0x7400}},
        {"<C-Home>", {0x7700}},  {"<C-End>", {0x7500}},    {"<C-Y>", {0x1519}},
        {"<C-J>", {0x240A}},     {"<A-X>", {0x2D00}},
    });
}

TEST(KeyScript, NamesMatchWithoutRegardToCase) {
    expect_parses({
        {"<enter>", {0x1C0D}}, {"<ESC>", {0x011B}},     {"<pgdn>", {0x5100}},
        {"<c-left>", {0x7300}}, {"<a-x>", {0x2D00}},   {"<f10>", {0x4400}},
        {"<0XabCD>", {0xABCD}},
    });
}

TEST(KeyScript, RawKeyWords) {
    expect_parses({
        {"<0x1C0D>", {0x1C0D}},
        {"<0x0000>", {0x0000}},
        {"<0xFFFF>", {0xFFFF}},
        {"<0x3B00><0x011b>", {0x3B00, 0x011B}},
    });
}

TEST(KeyScript, CharactersTypeTheirUsKeys) {
    expect_parses({
        {"a", {0x1E61}},  {"A", {0x1E41}},  {"z", {0x2C7A}},  {"Z", {0x2C5A}},
        {"1", {0x0231}},  {"0", {0x0B30}},  {"!", {0x0221}},  {")", {0x0B29}},
        {" ", {0x3920}},  {"-", {0x0C2D}},  {"_", {0x0C5F}},  {"=", {0x0D3D}},
        {"+", {0x0D2B}},  {";", {0x273B}},  {":", {0x273A}},  {"'", {0x2827}},
        {"\"", {0x2822}}, {",", {0x332C}},  {".", {0x342E}},  {">", {0x343E}},
        {"/", {0x352F}},  {"?", {0x353F}},  {"[", {0x1A5B}},  {"}", {0x1B7D}},
        {"\\", {0x2B5C}}, {"|", {0x2B7C}},  {"`", {0x2960}},  {"~", {0x297E}},
        {"\t", {0x0F09}}, {"\x1b", {0x011B}}, {"\b", {0x0E08}},
        {"\x19", {0x1519}},  // Ctrl-Y
        {"y<Enter>N", {0x1579, 0x1C0D, 0x314E}},
    });
}

TEST(KeyScript, BytesAboveAsciiHaveNoScanCode) {
    expect_parses({
        {"\x80", {0x0080}},
        {"\xC9\xCD", {0x00C9, 0x00CD}},
        {"\xFF", {0x00FF}},
    });
}

TEST(KeyScript, LineEndsAreEnter) {
    expect_parses({
        {"\n", {0x1C0D}},
        {"\r\n", {0x1C0D}},
        {"\r", {0x1C0D}},
        {"\n\n", {0x1C0D, 0x1C0D}},
        {"\r\n\r\n", {0x1C0D, 0x1C0D}},
        {"\n\r", {0x1C0D, 0x1C0D}},
        {"\r\r\n", {0x1C0D, 0x1C0D}},
        {"y\r\nn\n", {0x1579, 0x1C0D, 0x316E, 0x1C0D}},
    });
}

TEST(KeyScript, LessThanThatOpensNoNameIsTyped) {
    constexpr uint16_t LT = 0x333C, GT = 0x343E, SPACE = 0x3920;
    expect_parses({
        {"<", {LT}},
        {"< x", {LT, SPACE, 0x2D78}},
        {"<>", {LT, GT}},
        {"<<Esc>", {LT, 0x011B}},
        {"<Up", {LT, 0x1655, 0x1970}},
        {"a<b c>", {0x1E61, LT, 0x3062, SPACE, 0x2E63, GT}},
        {"<F1\n>", {LT, 0x2146, 0x0231, 0x1C0D, GT}},
        {"<Enter\r\n", {LT, 0x1245, 0x316E, 0x1474, 0x1265, 0x1372, 0x1C0D}},
        {"<.>", {LT, 0x342E, GT}},
    });
}

TEST(KeyScript, UnknownNameIsReportedWithPositionAndTheAcceptedNames) {
    const struct {
        std::string script;
        size_t offset;
        std::string word;
    } cases[] = {
        {"<Foo>", 0, "<Foo>"},
        {"ab<Entr>", 2, "<Entr>"},
        {"x<F11>y", 1, "<F11>"},
        {"<Esc><C-Q>", 5, "<C-Q>"},
        {"<0x12>", 0, "<0x12>"},
        {"<0x12345>", 0, "<0x12345>"},
        {"<0x12G4>", 0, "<0x12G4>"},
        {"<->", 0, "<->"},
        {"\r\n<<Nope>", 3, "<Nope>"},
    };
    const auto case_name = [&](const auto& c) { return "script \"" + c.script + "\""; };
    testing_support::for_each_case(cases, case_name, [&](const auto& c) {
        Keys keys;
        KeyScriptError error;
        ASSERT_FALSE(parse_key_script(c.script, keys, error));
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_NE(error.message.find(c.word), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("offset " + std::to_string(c.offset)), std::string::npos)
            << error.message;
        for (const char* accepted :
             {"<Enter>", "<PgDn>", "<F10>", "<C-Right>", "<A-X>", "<0xHHHH>"})
            EXPECT_NE(error.message.find(accepted), std::string::npos) << error.message;
    });
}

TEST(KeyScript, TableOfAsciiKeysHoldsItsInvariants) {
    for (int c = 0x20; c < 0x7F; ++c) {
        SCOPED_TRACE("byte " + std::to_string(c));
        EXPECT_EQ(key_for_byte(uint8_t(c)) & 0xFF, c);
        EXPECT_NE(key_for_byte(uint8_t(c)) >> 8, 0);
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, char(c)));
        const uint16_t scan = key_for_byte(uint8_t(c)) >> 8;
        EXPECT_EQ(key_for_byte(uint8_t(c - 'a' + 'A')) >> 8, scan);
        // Ctrl with the letter: same key, control byte, unless that byte has a key of its own.
        const uint8_t control = uint8_t(c - 'a' + 1);
        if (control != '\b' && control != '\t' && control != '\n' && control != '\r') {
            EXPECT_EQ(key_for_byte(control), scan << 8 | control);
        }
    }
    // The digit row and its shifted signs share keys.
    const std::string digits = "1234567890", shifted = "!@#$%^&*()";
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(key_for_byte(uint8_t(digits[i])) >> 8, key_for_byte(uint8_t(shifted[i])) >> 8)
            << digits[i];
}

TEST(KeyScriptParser, HoldsANameSplitAcrossFeeds) {
    KeyScriptParser parser;
    Keys keys;
    KeyScriptError error;
    for (char c : std::string("x<Ent")) ASSERT_TRUE(parser.feed(c, keys, error));
    EXPECT_EQ(keys, Keys({0x2D78})) << "a known character is ready at once, the name is held";
    for (char c : std::string("er>")) ASSERT_TRUE(parser.feed(c, keys, error));
    EXPECT_EQ(keys, Keys({0x2D78, 0x1C0D}));
}

TEST(KeyScriptParser, EnterIsReadyAtCarriageReturnAndItsLineFeedIsDroppedLater) {
    KeyScriptParser parser;
    Keys keys;
    KeyScriptError error;
    ASSERT_TRUE(parser.feed('\r', keys, error));
    EXPECT_EQ(keys, Keys({0x1C0D}));
    ASSERT_TRUE(parser.feed('\n', keys, error));
    ASSERT_TRUE(parser.feed('\n', keys, error));
    EXPECT_EQ(keys, Keys({0x1C0D, 0x1C0D}));
}

TEST(KeyScriptParser, FinishTypesAnOpenWord) {
    KeyScriptParser parser;
    Keys keys;
    KeyScriptError error;
    for (char c : std::string("<PgU")) ASSERT_TRUE(parser.feed(c, keys, error));
    EXPECT_TRUE(keys.empty());
    parser.finish(keys);
    EXPECT_EQ(keys, Keys({0x333C, 0x1950, 0x2267, 0x1655}));
}

TEST(KeyScriptParser, OffsetsCountAcrossFeeds) {
    KeyScriptParser parser;
    Keys keys;
    KeyScriptError error;
    for (char c : std::string("abc<Ta")) ASSERT_TRUE(parser.feed(c, keys, error));
    ASSERT_TRUE(parser.feed('x', keys, error));
    EXPECT_FALSE(parser.feed('>', keys, error));
    EXPECT_EQ(error.offset, 3u);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(KeyScriptDelay, DelayAppliesToTheNextKeyOnly) {
    Keys keys;
    KeyScriptError error;
    ASSERT_TRUE(parse_key_script("y<Delay:250><Esc>z<delay:1>a<Delay:5>", keys, error)) << error.message;
    EXPECT_EQ(keys, Keys({{0x1579, 0}, {0x011B, 250}, {0x2C7A, 0}, {0x1E61, 1}}))
        << "a delay with no key after it delays nothing";
}

TEST(KeyScriptDelay, DelaysOutOfRangeAreRefused) {
    const auto case_name = [&](const char* script) { return testing::PrintToString(script); };
    testing_support::for_each_case({"<Delay:0>a", "<Delay:600001>a", "<Delay:>a", "<Delay:1s>a", "<Delay:-5>a"},
                                   case_name, [&](const char* script) {
        Keys keys;
        KeyScriptError error;
        EXPECT_FALSE(parse_key_script(script, keys, error));
        EXPECT_NE(error.message.find("<Delay:N>"), std::string::npos) << error.message;
    });
}

}  // namespace
}  // namespace host
