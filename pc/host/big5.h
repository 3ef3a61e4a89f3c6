// Which cells of the text page a person reads as one Big5 character: the rule that tells
// Big5 double-byte characters from code page 437 line drawing, and their decoding to
// UTF-8 through iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/screen_text.h"

namespace host {

// Big5 proper puts its lead bytes at 0xA1-0xF9 and the extensions the decoder knows up to
// 0xFE. The user-defined leads 0x81-0xA0 decode to nothing here, and code page 437 keeps
// its accented letters there, so those cells are never paired.
constexpr uint8_t BIG5_LEAD_FIRST = 0xA1;
constexpr uint8_t BIG5_LEAD_LAST = 0xFE;
constexpr bool is_big5_lead(uint8_t byte) { return byte >= BIG5_LEAD_FIRST && byte <= BIG5_LEAD_LAST; }
constexpr bool is_big5_trail(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE);
}

// What a pair that looks like Big5 but is no character shows: one mark per cell.
constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";  // U+FFFD

// BIG5 to UTF-8 through iconv, one character at a time.
class Big5Decoder {
public:
    Big5Decoder();
    ~Big5Decoder();
    Big5Decoder(const Big5Decoder&) = delete;
    Big5Decoder& operator=(const Big5Decoder&) = delete;

    // The UTF-8 of the one character that the two bytes encode, or nothing when they
    // encode none (or iconv has no BIG5 converter).
    std::optional<std::string> decode(uint8_t lead, uint8_t trail);

private:
    void* converter_;  // iconv_t
};

// One thing drawn on the screen: the cell where it starts, how many cells it covers (2 for
// a Big5 character), and its text.
struct PageGlyph {
    int row;
    int column;
    int cells;
    std::string utf8;
    bool big5;  // false: the code page 437 glyph of one cell, or a replacement mark
};

// The page read row by row, from left to right. Two neighbouring cells of a row are one
// Big5 character when the first holds a lead byte and the second a trail byte, both have
// the same attribute, and neither is line drawing. Such a pair that decodes to no
// character shows as two replacement marks. Every other cell shows its code page 437
// glyph; so does a lead byte in the last column, whose trail the row does not hold.
//
// Line drawing is told from Big5 bytes (code page 437's drawing characters 0xB0-0xDF are
// Big5 bytes too) by how it joins up. Drawing characters join a neighbour in the same
// attribute when their arms meet (╔ then ═, ─ then ┤, ╔ over ║) or, side by side, when
// they are the same character (▄▄). Line drawing starts at rows of at least three joined
// cells and spreads to every cell joined to it, except that a cell with an arm up or down
// that meets nothing is taken only from above or below. So a frame with its sides and
// corners, a divider or a band of blocks is line drawing, and a Big5 character that merely
// touches a line (標, 0xBC 0xD0, whose lead is ╝, right after ═══) is not.
std::vector<PageGlyph> shape_page(TextPage page, Big5Decoder& decoder);

// A Big5 character covers two cells. When the terminal draws its glyph one column wide
// (Big5's box drawing, mostly), the second column gets what continues it: the horizontal
// line of its right arm (╔ then ═), else a blank.
std::string_view second_cell_fill(std::string_view glyph_utf8);

}  // namespace host
