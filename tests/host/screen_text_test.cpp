// Code page 437 glyphs in UTF-8 and text pages rendered as lines.
#include "pc/host/screen_text.h"
#include "tests/support/table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <string>

namespace host {
namespace {

using namespace std::string_view_literals;

// Code points in a UTF-8 string; -1 when it is not well formed.
int count_code_points(std::string_view text) {
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
        if (length == 0 || i + length > text.size()) return -1;
        for (size_t k = 1; k < length; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return -1;
        i += length;
        ++count;
    }
    return count;
}

char32_t decode_one(std::string_view text) {
    const uint8_t lead = uint8_t(text[0]);
    if (text.size() == 1) return lead;
    char32_t c = lead & (text.size() == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < text.size(); ++k) c = c << 6 | (uint8_t(text[k]) & 0x3F);
    return c;
}

TEST(Cp437, ControlRangeShowsItsPictures) {
    std::string control;
    for (int b = 0x01; b <= 0x1F; ++b) control += cp437_utf8(uint8_t(b));
    EXPECT_EQ(control, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
    EXPECT_EQ(cp437_utf8(0x7F), "⌂");
}

TEST(Cp437, GlyphsOfTheUpperHalf) {
    const struct {
        uint8_t byte;
        std::string_view glyph;
    } cases[] = {
        {0xC9, "╔"}, {0xCD, "═"}, {0xBA, "║"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"},
        {0xDA, "┌"}, {0xC4, "─"}, {0xB3, "│"}, {0xB0, "░"}, {0xB2, "▓"}, {0xDB, "█"},
        {0x80, "Ç"}, {0x9E, "₧"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFA, "·"}, {0xFE, "■"},
    };
    const auto case_name = [&](const auto& c) { return "byte " + std::to_string(c.byte); };
    testing_support::for_each_case(cases, case_name, [&](const auto& c) {
        EXPECT_EQ(cp437_utf8(c.byte), c.glyph);
    });
}

TEST(Cp437, BlankBytesAndAsciiAreThemselves) {
    EXPECT_EQ(cp437_utf8(0x00), " ");
    EXPECT_EQ(cp437_utf8(0xFF), " ");
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp437_utf8(uint8_t(b)), std::string(1, char(b)));
}

TEST(Cp437, EveryGlyphIsOneWellFormedCodePoint) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const std::string_view glyph = cp437_utf8(uint8_t(b));
        ASSERT_EQ(count_code_points(glyph), 1);
        EXPECT_EQ(decode_one(glyph), cp437_code_point(uint8_t(b)));
    }
}

// The C library's own code page 437 table is an independent account of bytes 0x80-0xFE.
TEST(Cp437, UpperHalfAgreesWithTheCLibrary) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == iconv_t(-1)) GTEST_SKIP() << "no CP437 converter in this C library";
    for (int b = 0x80; b < 0xFF; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        char in[1] = {char(b)};
        char out[8];
        char* in_p = in;
        char* out_p = out;
        size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(converter, &in_p, &in_left, &out_p, &out_left), size_t(-1));
        EXPECT_EQ(cp437_utf8(uint8_t(b)), std::string_view(out, sizeof out - out_left));
    }
    iconv_close(converter);
}

struct Page {
    std::array<uint8_t, TEXT_PAGE_BYTES> bytes{};

    // Attributes that would show as glyphs if they were taken for characters.
    explicit Page(uint8_t fill, uint8_t attribute = 0x1E) {
        for (size_t i = 0; i < bytes.size(); i += TEXT_CELL_BYTES) {
            bytes[i] = fill;
            bytes[i + 1] = attribute;
        }
    }
    void put(int row, int column, std::string_view cp437) {
        for (char c : cp437)
            bytes[(size_t(row) * TEXT_COLUMNS + size_t(column++)) * TEXT_CELL_BYTES] = uint8_t(c);
    }
    TextPage view() const { return TextPage(bytes); }
};

TEST(TextPage, RendersCharactersOnlyRowByRow) {
    Page page(' ');
    page.put(0, 0, "\xC9\xCD\xCD\xBB");
    page.put(1, 0, "\xBA" "Hi\xBA");
    page.put(2, 0, "\xC8\xCD\xCD\xBC");
    page.put(24, 76, "\x00\xFF\x01\x7F"sv);
    const std::string spaces76(76, ' ');
    EXPECT_EQ(render_text_row(page.view(), 0), "╔══╗" + spaces76);
    EXPECT_EQ(render_text_row(page.view(), 1), "║Hi║" + spaces76);
    EXPECT_EQ(render_text_row(page.view(), 2), "╚══╝" + spaces76);
    EXPECT_EQ(render_text_row(page.view(), 3), std::string(80, ' '));
    EXPECT_EQ(render_text_row(page.view(), 24), spaces76 + "  ☺⌂");
}

TEST(TextPage, EveryLineIsEightyGlyphsWhateverTheBytes) {
    const auto case_name = [&](int fill) { return "fill " + std::to_string(fill); };
    testing_support::for_each_case({0x00, 0x01, 0x41, 0xB1, 0xCD, 0xFF}, case_name, [&](int fill) {
        Page page(uint8_t(fill), uint8_t(fill ^ 0x5A));
        // Every byte value somewhere on the page.
        for (int b = 0; b < 256; ++b) page.bytes[size_t(b) * TEXT_CELL_BYTES] = uint8_t(b);
        const std::string text = render_text_page(page.view());
        ASSERT_EQ(text.back(), '\n');
        size_t start = 0;
        int lines = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            SCOPED_TRACE("line " + std::to_string(lines));
            EXPECT_EQ(count_code_points(std::string_view(text).substr(start, end - start)), 80);
            ++lines;
        }
        EXPECT_EQ(lines, TEXT_ROWS);
        EXPECT_EQ(start, text.size());
    });
}

}  // namespace
}  // namespace host
