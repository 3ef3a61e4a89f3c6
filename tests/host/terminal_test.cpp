// The terminal front end's pure parts: keys to BIOS key words, attributes to curses looks
// and pairs, the cursor's shape, which cells are Big5 characters and which line drawing,
// and the rules that coalesce redraws and pace virtual time.
#include "pc/host/terminal.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <vector>

#include "pc/host/terminal_keys.h"
#include "pc/host/terminal_look.h"
#include "pc/host/terminal_pacing.h"
#include "tests/support/table.h"

namespace host {
namespace {

// curses's colour numbers (ANSI order).
constexpr short BLACK = 0, RED = 1, GREEN = 2, YELLOW = 3, BLUE = 4, CYAN = 6, WHITE = 7, BRIGHT = 8;

// ---- keys ----------------------------------------------------------------------------------

TEST(TerminalKeys, EveryTableRowNamesAKeyOfTheKeyScripts) {
    const auto case_name = [&](const TerminalKey& key) { return testing::PrintToString(key.capability); };
    testing_support::for_each_case(terminal_keys(), case_name, [&](const TerminalKey& key) {
        EXPECT_TRUE(key_word_named(key.key_name).has_value()) << key.key_name;
    });
}

TEST(TerminalKeys, TerminalSequencesGiveTheirBiosKeyWords) {
    struct Case {
        const char* capability;
        uint16_t key_word;
    };
    const Case cases[] = {
        {"kcuu1", 0x4800}, {"kcud1", 0x5000}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00}, {"khome", 0x4700},
        {"kend", 0x4F00},  {"kich1", 0x5200}, {"kdch1", 0x5300}, {"kpp", 0x4900},   {"knp", 0x5100},
        {"kf1", 0x3B00},   {"kf10", 0x4400},  {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kHOM5", 0x7700},
        {"kEND5", 0x7500}, {"kbs", 0x0E08},   {"kent", 0x1C0D},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.capability); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const TerminalKey* found = nullptr;
        for (const TerminalKey& key : terminal_keys())
            if (std::string(key.capability) == c.capability) found = &key;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(key_word_named(found->key_name), c.key_word);
    });
}

TEST(TerminalKeys, TypedCharacters) {
    struct Case {
        char32_t typed;
        std::optional<uint16_t> key_word;
    };
    const Case cases[] = {
        {U'a', 0x1E61},    {U'A', 0x1E41}, {U'1', 0x0231},    {U' ', 0x3920},
        {U'\r', 0x1C0D},   // Enter
        {U'\n', 0x240A},   // only Ctrl+J sends a line feed
        {U'\t', 0x0F09},   {0x1B, 0x011B},  {0x7F, 0x0E08},    // DEL is the Backspace key
        {0x08, 0x0E08},    {0x03, 0x2E03},  // Ctrl+C is a key like any other
        {U'\u00E9', 0x0082},  // é, code page 437 0x82
        {U'\u2550', 0x00CD},  // ═
        {U'\u4E2D', std::nullopt},  // 中: no code page 437 glyph
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(uint32_t(c.typed)); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(key_word_for_character(c.typed), c.key_word);
    });
}

TEST(TerminalKeys, EscThenALetterIsAltAndTheLetter) {
    struct Case {
        char32_t typed;
        std::optional<uint16_t> key_word;
    };
    const Case cases[] = {
        {U'x', 0x2D00}, {U'X', 0x2D00}, {U'a', 0x1E00}, {U'z', 0x2C00}, {U'1', std::nullopt}, {U'[', std::nullopt},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(uint32_t(c.typed)); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(alt_key_word(c.typed), c.key_word);
    });
}

// ---- colours ---------------------------------------------------------------------------------

CellLook look(short foreground, short background, bool bold = false, bool blink = false) {
    CellLook l;
    l.foreground = foreground;
    l.background = background;
    l.bold = bold;
    l.blink = blink;
    return l;
}

TEST(TerminalColours, AttributesOfAColourAdapter) {
    struct Case {
        uint8_t attribute;
        ColourDepth depth;
        CellLook expected;
    };
    CellLook reversed = look(WHITE, BLACK);
    reversed.reverse = true;
    CellLook blank = look(WHITE, BLACK);  // no colours: the terminal's own
    blank.invisible = true;
    CellLook bold_reversed = look(WHITE, BLACK, true);
    bold_reversed.reverse = true;
    const Case cases[] = {
        {0x07, ColourDepth::Sixteen, look(WHITE, BLACK)},
        {0x1F, ColourDepth::Sixteen, look(WHITE + BRIGHT, BLUE)},
        {0x1F, ColourDepth::Eight, look(WHITE, BLUE, true)},      // bright as bold
        {0x4E, ColourDepth::Sixteen, look(YELLOW + BRIGHT, RED)},  // yellow on red
        {0x06, ColourDepth::Sixteen, look(YELLOW, BLACK)},         // brown
        {0x31, ColourDepth::Eight, look(BLUE, CYAN)},
        {0x02, ColourDepth::Eight, look(GREEN, BLACK)},
        {0x8F, ColourDepth::Sixteen, look(WHITE + BRIGHT, BLACK, false, true)},
        {0xC7, ColourDepth::Eight, look(WHITE, RED, false, true)},  // blink, not a bright background
        {0x07, ColourDepth::None, look(WHITE, BLACK)},
        {0x70, ColourDepth::None, reversed},
        {0x1F, ColourDepth::None, bold_reversed},
        {0x00, ColourDepth::None, blank},
    };
    const auto case_name = [&](const Case& c) {
        return (testing::Message() << "attribute 0x" << std::hex << int(c.attribute) << " depth " <<
               int(c.depth)).GetString();
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const CellLook got = cell_look(c.attribute, false, c.depth);
        EXPECT_EQ(got.foreground, c.expected.foreground);
        EXPECT_EQ(got.background, c.expected.background);
        EXPECT_EQ(got, c.expected);
    });
}

TEST(TerminalColours, AttributesOfAMonochromeAdapter) {
    struct Case {
        uint8_t attribute;
        bool invisible, reverse, underline, bold, blink;
    };
    const Case cases[] = {
        {.attribute = 0x07, .invisible = false, .reverse = false, .underline = false, .bold = false, .blink = false},
        {.attribute = 0x70, .invisible = false, .reverse = true, .underline = false, .bold = false, .blink = false},
        {.attribute = 0x01, .invisible = false, .reverse = false, .underline = true, .bold = false, .blink = false},
        {.attribute = 0x09, .invisible = false, .reverse = false, .underline = true, .bold = true, .blink = false},
        {.attribute = 0x0F, .invisible = false, .reverse = false, .underline = false, .bold = true, .blink = false},
        {.attribute = 0x00, .invisible = true, .reverse = false, .underline = false, .bold = false, .blink = false},
        {.attribute = 0x08, .invisible = true, .reverse = false, .underline = false, .bold = true, .blink = false},
        {.attribute = 0x87, .invisible = false, .reverse = false, .underline = false, .bold = false, .blink = true},
    };
    const auto case_name = [&](const Case& c) {
        return (testing::Message() << "attribute 0x" << std::hex << int(c.attribute)).GetString();
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        const CellLook got = cell_look(c.attribute, true, ColourDepth::Eight);
        EXPECT_EQ(got.invisible, c.invisible);
        EXPECT_EQ(got.reverse, c.reverse);
        EXPECT_EQ(got.underline, c.underline);
        EXPECT_EQ(got.bold, c.bold);
        EXPECT_EQ(got.blink, c.blink);
        EXPECT_EQ(got.foreground, WHITE);
        EXPECT_EQ(got.background, BLACK);
    });
}

TEST(TerminalColours, EveryColourCombinationHasAPairOfItsOwnAndGreyOnBlackIsTheDefault) {
    const auto case_name = [&](ColourDepth depth) { return testing::PrintToString(int(depth)); };
    testing_support::for_each_case({ColourDepth::Eight, ColourDepth::Sixteen}, case_name, [&](ColourDepth depth) {
        const int count = colour_pair_count(depth);
        std::set<short> pairs;
        for (short background = 0; background < 8; ++background) {
            for (short foreground = 0; foreground < count / 8; ++foreground) {
                const short pair = colour_pair(foreground, background, depth);
                EXPECT_GE(pair, 0);
                EXPECT_LT(pair, count);
                pairs.insert(pair);
            }
        }
        EXPECT_EQ(int(pairs.size()), count);
        EXPECT_EQ(colour_pair(WHITE, BLACK, depth), 0);
    });
}

// ---- cursor ----------------------------------------------------------------------------------

TEST(TerminalCursor, ShapeFromTheDataArea) {
    struct Case {
        uint16_t cursor_pos, cursor_type;
        CursorLook expected;
    };
    const Case cases[] = {
        {0x0000, 0x0607, CursorLook::Underline},  // the colour BIOS's default
        {0x0000, 0x0B0C, CursorLook::Underline},  // the monochrome one
        {0x184F, 0x0607, CursorLook::Underline},  // the last cell
        {0x0000, 0x0007, CursorLook::Block},
        {0x0000, 0x000C, CursorLook::Block},
        {0x0000, 0x0307, CursorLook::Block},      // the lower half
        {0x0000, 0x0407, CursorLook::Underline},
        {0x0000, 0x2607, CursorLook::Hidden},     // bit 5 of the start line
        {0x0000, 0x2000, CursorLook::Hidden},
        {0x0000, 0x0705, CursorLook::Hidden},     // start below end: a VGA shows none
        {0x1900, 0x0607, CursorLook::Hidden},     // row 25
        {0x0050, 0x0607, CursorLook::Hidden},     // column 80
        {0xFFFF, 0x0607, CursorLook::Hidden},     // parked off the screen
    };
    const auto case_name = [&](const Case& c) {
        return (testing::Message() << std::hex << "pos 0x" << c.cursor_pos << " type 0x" << c.cursor_type).GetString();
    };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(cursor_look(c.cursor_pos, c.cursor_type), c.expected);
    });
}

// ---- Big5 and line drawing -------------------------------------------------------------------

// Big5 bytes of a readable text, converted the other way from the decoder under test.
std::string big5(const std::string& utf8) {
    iconv_t converter = iconv_open("BIG5", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    iconv(converter, &in, &in_left, &to, &out_left);
    iconv_close(converter);
    out.resize(out.size() - out_left);
    return out;
}

constexpr uint8_t ATTR_NORMAL = 0x07;
constexpr uint8_t ATTR_TITLE = 0x1E;

struct Page {
    std::array<uint8_t, TEXT_PAGE_BYTES> bytes;
    Page() {
        for (size_t i = 0; i < bytes.size(); i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = ATTR_NORMAL;
        }
    }
    Page& put(int row, int column, const std::string& text, uint8_t attribute = ATTR_NORMAL) {
        for (size_t i = 0; i < text.size(); ++i) {
            const size_t cell = (size_t(row) * TEXT_COLUMNS + size_t(column) + i) * TEXT_CELL_BYTES;
            bytes[cell] = uint8_t(text[i]);
            bytes[cell + 1] = attribute;
        }
        return *this;
    }
};

// A row as drawn, from column 0 up to `width` cells: the glyphs' text, and beside it their
// shape, "1" for a cell of its own and "2-" for a Big5 character over two.
struct ShapedRow {
    std::string text, shape;
};
ShapedRow shaped_row(const Page& page, int row, int width) {
    Big5Decoder decoder;
    ShapedRow shaped;
    for (const PageGlyph& glyph : shape_page(TextPage(page.bytes), decoder)) {
        if (glyph.row != row || glyph.column >= width) continue;
        shaped.text += glyph.utf8;
        shaped.shape += glyph.big5 ? "2-" : "1";
    }
    return shaped;
}

TEST(TerminalBig5, PairsAndLineDrawing) {
    struct Case {
        const char* name;
        Page page;
        int row, width;
        std::string text;
        std::string shape;
    };
    const Case cases[] = {
        {.name = "Big5 text",
         .page = Page().put(0, 0, big5("中文視窗")),
         .row = 0,
         .width = 8,
         .text = "中文視窗",
         .shape = "2-2-2-2-"},
        {.name = "ASCII right after a single bar, same attribute (B3 48 would be Big5)",
         .page = Page().put(0, 0, "\xDA\xC4\xC4\xC4\xBF").put(1, 0, "\xB3Hi \xB3").put(2, 0, "\xC0\xC4\xC4\xC4\xD9"),
         .row = 1,
         .width = 5,
         .text = "│Hi │",
         .shape = "11111"},
        {.name = "Big5 right after a double bar in a one-row frame",
         .page = Page().put(0, 0, "\xC9\xCD\xCD\xCD\xCD\xBB").put(1, 0, std::string("\xBA") + big5("中文") + "\xBA")
             .put(2, 0, "\xC8\xCD\xCD\xCD\xCD\xBC"),
         .row = 1,
         .width = 6,
         .text = "║中文║",
         .shape = "12-2-1"},
        {.name = "top edge of a frame",
         .page = Page().put(0, 0, "\xC9\xCD\xCD\xCD\xCD\xBB"),
         .row = 0,
         .width = 6,
         .text = "╔════╗",
         .shape = "111111"},
        {.name = "divider",
         .page = Page().put(0, 0, "\xC3\xC4\xC4\xB4"),
         .row = 0,
         .width = 4,
         .text = "├──┤",
         .shape = "1111"},
        {.name = "band of half blocks",
         .page = Page().put(0, 0, "\xDC\xDC\xDC\xDC"),
         .row = 0,
         .width = 4,
         .text = "▄▄▄▄",
         .shape = "1111"},
        {.name = "Big5 title on the top edge in the frame's attribute",
         .page = Page().put(0, 0, std::string("\xC9\xCD\xCD\xCD") + big5("標題") + "\xCD\xCD\xCD\xBB"),
         .row = 0,
         .width = 12,
         .text = "╔═══標題═══╗",
         .shape = "11112-2-1111"},
        {.name = "Big5 title at an odd column",
         .page = Page().put(0, 0, std::string("\xC9\xCD\xCD") + big5("標題") + "\xCD\xCD\xBB"),
         .row = 0,
         .width = 10,
         .text = "╔══標題══╗",
         .shape = "1112-2-111"},
        {.name = "Big5 title right after the corner of a frame with sides",
         .page = Page().put(0, 0, std::string("\xC9") + big5("標題") + "\xCD\xCD\xBB").put(1, 0, "\xBA      \xBA")
             .put(2, 0, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC"),
         .row = 0,
         .width = 8,
         .text = "╔標題══╗",
         .shape = "12-2-111"},
        {.name = "Big5 title in its own attribute, leaving short pieces of the edge",
         .page = Page().put(0, 0, "\xC9\xCD").put(0, 2, big5("標"), ATTR_TITLE).put(0, 4, "\xCD\xBB")
             .put(1, 0, "\xC8\xCD\xCD\xCD\xCD\xBC"),
         .row = 0,
         .width = 6,
         .text = "╔═標═╗",
         .shape = "112-11"},
        {.name = "lines of Big5 text whose lead bytes are box characters, stacked",
         .page = Page().put(3, 0, big5("蚵漱蚵")).put(4, 0, big5("蚵漱蚵")).put(5, 0, big5("蚵漱蚵")),
         .row = 4,
         .width = 6,
         .text = "蚵漱蚵",
         .shape = "2-2-2-"},
        {.name = "lead and trail in two attributes",
         .page = Page().put(0, 0, "\xA4", ATTR_NORMAL).put(0, 1, "\xA4", ATTR_TITLE),
         .row = 0,
         .width = 2,
         .text = "ññ",
         .shape = "11"},
        {.name = "a pair that is no character",
         .page = Page().put(0, 0, "\xA3\xC0"),
         .row = 0,
         .width = 2,
         .text = "\uFFFD\uFFFD",
         .shape = "11"},
        {.name = "a lead byte in the last column",
         .page = Page().put(0, 78, "a\xA4").put(1, 0, "\xA4"),
         .row = 0,
         .width = 80,
         .text = std::string(78, ' ') + "añ",
         .shape = std::string(80, '1')},
        {.name = "code page 437 letters before ASCII",
         .page = Page().put(0, 0, "\x82t\x82"),
         .row = 0,
         .width = 3,
         .text = "été",
         .shape = "111"},
        {.name = "Big5 box drawing of a 16-byte border",
         .page = Page().put(0, 0, big5("┌─┐")),
         .row = 0,
         .width = 6,
         .text = "┌─┐",
         .shape = "2-2-2-"},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        const ShapedRow shaped = shaped_row(c.page, c.row, c.width);
        EXPECT_EQ(shaped.text, c.text);
        EXPECT_EQ(shaped.shape, c.shape);
    });
}

TEST(TerminalBig5, SecondCellOfANarrowBig5Glyph) {
    struct Case {
        const char* glyph;
        const char* fill;
    };
    const Case cases[] = {
        {"╔", "═"}, {"═", "═"}, {"┌", "─"}, {"─", "─"}, {"╓", "─"}, {"╒", "═"}, {"╗", " "}, {"│", " "}, {"╭", " "}, {"A", " "},
    };
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.glyph); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(second_cell_fill(c.glyph), c.fill);
    });
}

// ---- redraws, pacing, size -------------------------------------------------------------------

constexpr uint64_t MS = 1'000'000;

TEST(TerminalRefresh, AFrameAtMostOncePerInterval) {
    RefreshSchedule schedule(33 * MS);
    EXPECT_TRUE(schedule.due(5 * MS));  // nothing drawn yet
    schedule.drew(5 * MS);
    struct Case {
        uint64_t wall_ns;
        bool due;
    };
    const Case cases[] = {{5 * MS, false}, {20 * MS, false}, {37 * MS, false}, {38 * MS, true}, {500 * MS, true}};
    const auto case_name = [&](const Case& c) { return testing::PrintToString(c.wall_ns); };
    testing_support::for_each_case(cases, case_name, [&](const Case& c) {
        EXPECT_EQ(schedule.due(c.wall_ns), c.due);
    });
    schedule.drew(500 * MS);
    EXPECT_FALSE(schedule.due(510 * MS));
}

TEST(TerminalPacing, VirtualTimeWaitsForTheWallClockAndLostTimeIsNotMadeUp) {
    WallClockPacer pacer(50 * MS);
    struct Step {
        const char* name;
        uint64_t virtual_ns, wall_ns, sleep_ns;
    };
    const Step steps[] = {
        {"the first call sets the clocks together", 1000 * MS, 7000 * MS, 0},
        {"virtual time ahead: sleep the difference", 1010 * MS, 7004 * MS, 6 * MS},
        {"level", 1020 * MS, 7020 * MS, 0},
        {"behind by less than the lag: no sleep, no restart", 1030 * MS, 7070 * MS, 0},
        {"caught up again: sleep counted from the first start", 1080 * MS, 7070 * MS, 10 * MS},
        {"behind by more than the lag (a key wait): start again", 1090 * MS, 9000 * MS, 0},
        {"counted from the new start", 1100 * MS, 9001 * MS, 9 * MS},
    };
    testing_support::for_each_case(steps, [&](const Step& s) {
        EXPECT_EQ(pacer.sleep_ns(s.virtual_ns, s.wall_ns), s.sleep_ns);
    });
}

TEST(TerminalSize, TooSmallATerminalGetsAMessage) {
    EXPECT_EQ(terminal_size_message(80, 25), std::nullopt);
    EXPECT_EQ(terminal_size_message(132, 50), std::nullopt);
    EXPECT_EQ(terminal_size_message(79, 25), "TARNWICK needs an 80x25 terminal; this one is 79x25");
    EXPECT_EQ(terminal_size_message(80, 24), "TARNWICK needs an 80x25 terminal; this one is 80x24");
}

}  // namespace
}  // namespace host
