// Line drawing and Big5 pairs over the text page, and Big5 to UTF-8 through iconv.
#include "pc/host/big5.h"

#include <iconv.h>

#include <array>
#include <utility>

namespace host {

namespace {

const iconv_t NO_CONVERTER = iconv_t(-1);

// The arms of code page 437's drawing characters 0xB0-0xDF: sideways none, single or
// double (what a line continues with), up and down.
enum class Arm : uint8_t { None, Single, Double };
struct Arms {
    Arm left, right;
    bool up, down;
};
constexpr uint8_t CP437_GRAPHICS_FIRST = 0xB0;
constexpr uint8_t CP437_GRAPHICS_LAST = 0xDF;
constexpr Arm N = Arm::None, S = Arm::Single, D = Arm::Double;
constexpr bool UP = true, DN = true, NO = false;
constexpr std::array<Arms, CP437_GRAPHICS_LAST - CP437_GRAPHICS_FIRST + 1> CP437_ARMS = {{
    {N, N, NO, NO}, {N, N, NO, NO}, {N, N, NO, NO}, {N, N, UP, DN},  // ░ ▒ ▓ │
    {S, N, UP, DN}, {D, N, UP, DN}, {S, N, UP, DN}, {S, N, NO, DN},  // ┤ ╡ ╢ ╖
    {D, N, NO, DN}, {D, N, UP, DN}, {N, N, UP, DN}, {D, N, NO, DN},  // ╕ ╣ ║ ╗
    {D, N, UP, NO}, {S, N, UP, NO}, {D, N, UP, NO}, {S, N, NO, DN},  // ╝ ╜ ╛ ┐
    {N, S, UP, NO}, {S, S, UP, NO}, {S, S, NO, DN}, {N, S, UP, DN},  // └ ┴ ┬ ├
    {S, S, NO, NO}, {S, S, UP, DN}, {N, D, UP, DN}, {N, S, UP, DN},  // ─ ┼ ╞ ╟
    {N, D, UP, NO}, {N, D, NO, DN}, {D, D, UP, NO}, {D, D, NO, DN},  // ╚ ╔ ╩ ╦
    {N, D, UP, DN}, {D, D, NO, NO}, {D, D, UP, DN}, {D, D, UP, NO},  // ╠ ═ ╬ ╧
    {S, S, UP, NO}, {D, D, NO, DN}, {S, S, NO, DN}, {N, S, UP, NO},  // ╨ ╤ ╥ ╙
    {N, D, UP, NO}, {N, D, NO, DN}, {N, S, NO, DN}, {S, S, UP, DN},  // ╘ ╒ ╓ ╫
    {D, D, UP, DN}, {S, N, UP, NO}, {N, S, NO, DN}, {N, N, NO, NO},  // ╪ ┘ ┌ █
    {N, N, NO, NO}, {N, N, NO, NO}, {N, N, NO, NO}, {N, N, NO, NO},  // ▄ ▌ ▐ ▀
}};
constexpr uint8_t CP437_SINGLE_HORIZONTAL = 0xC4;  // ─
constexpr uint8_t CP437_DOUBLE_HORIZONTAL = 0xCD;  // ═
constexpr int LINE_MIN_CELLS = 3;

constexpr bool is_cp437_graphics(uint8_t byte) {
    return byte >= CP437_GRAPHICS_FIRST && byte <= CP437_GRAPHICS_LAST;
}
constexpr const Arms& arms_of(uint8_t graphics) { return CP437_ARMS[graphics - CP437_GRAPHICS_FIRST]; }

struct Cells {
    TextPage page;
    size_t index(int row, int column) const { return size_t(row) * TEXT_COLUMNS + size_t(column); }
    uint8_t character(int row, int column) const { return page[index(row, column) * TEXT_CELL_BYTES]; }
    uint8_t attribute(int row, int column) const { return page[index(row, column) * TEXT_CELL_BYTES + 1]; }
    bool graphics_alike(int row_a, int column_a, int row_b, int column_b) const {
        return is_cp437_graphics(character(row_a, column_a)) && is_cp437_graphics(character(row_b, column_b)) &&
               attribute(row_a, column_a) == attribute(row_b, column_b);
    }
    bool join_sideways(int row, int left) const {
        if (!graphics_alike(row, left, row, left + 1)) return false;
        const uint8_t a = character(row, left), b = character(row, left + 1);
        return a == b || (arms_of(a).right != Arm::None && arms_of(b).left != Arm::None);
    }
    bool join_vertically(int upper_row, int column) const {
        return graphics_alike(upper_row, column, upper_row + 1, column) && arms_of(character(upper_row, column)).down &&
               arms_of(character(upper_row + 1, column)).up;
    }
    // A frame never points off the screen, so an arm there meets nothing.
    bool vertical_arms_met(int row, int column) const {
        const Arms& arms = arms_of(character(row, column));
        return (!arms.up || (row > 0 && join_vertically(row - 1, column))) &&
               (!arms.down || (row + 1 < TEXT_ROWS && join_vertically(row, column)));
    }
};

// The cells of the page that are line drawing, row by row.
using LineCells = std::array<bool, TEXT_ROWS * TEXT_COLUMNS>;

LineCells find_line_cells(TextPage page) {
    const Cells cells{page};
    LineCells line{};
    std::vector<std::pair<int, int>> reached;  // marked, neighbours not yet looked at
    auto reach = [&](int row, int column) {
        if (line[cells.index(row, column)]) return;
        line[cells.index(row, column)] = true;
        reached.emplace_back(row, column);
    };
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int first = 0; first < TEXT_COLUMNS;) {
            int last = first;
            while (last + 1 < TEXT_COLUMNS && cells.join_sideways(row, last)) ++last;
            if (last - first + 1 >= LINE_MIN_CELLS)
                for (int column = first; column <= last; ++column)
                    if (cells.vertical_arms_met(row, column)) reach(row, column);
            first = last + 1;
        }
    }
    while (!reached.empty()) {
        const auto [row, column] = reached.back();
        reached.pop_back();
        if (column > 0 && cells.join_sideways(row, column - 1) && cells.vertical_arms_met(row, column - 1))
            reach(row, column - 1);
        if (column + 1 < TEXT_COLUMNS && cells.join_sideways(row, column) && cells.vertical_arms_met(row, column + 1))
            reach(row, column + 1);
        if (row > 0 && cells.join_vertically(row - 1, column)) reach(row - 1, column);
        if (row + 1 < TEXT_ROWS && cells.join_vertically(row, column)) reach(row + 1, column);
    }
    return line;
}

}  // namespace

Big5Decoder::Big5Decoder() : converter_(iconv_open("UTF-8", "BIG5")) {}

Big5Decoder::~Big5Decoder() {
    if (iconv_t(converter_) != NO_CONVERTER) iconv_close(iconv_t(converter_));
}

std::optional<std::string> Big5Decoder::decode(uint8_t lead, uint8_t trail) {
    const iconv_t converter = iconv_t(converter_);
    if (converter == NO_CONVERTER) return std::nullopt;
    char in_bytes[2] = {char(lead), char(trail)};
    char out_bytes[16];
    char* in = in_bytes;
    char* out = out_bytes;
    size_t in_left = sizeof in_bytes, out_left = sizeof out_bytes;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a failed call may leave a shift state
    if (iconv(converter, &in, &in_left, &out, &out_left) == size_t(-1) || in_left != 0)
        return std::nullopt;
    // One character: a single lead byte of UTF-8, then only continuation bytes.
    const size_t size = sizeof out_bytes - out_left;
    for (size_t i = 1; i < size; ++i)
        if ((uint8_t(out_bytes[i]) & 0xC0) != 0x80) return std::nullopt;
    return std::string(out_bytes, size);
}

std::vector<PageGlyph> shape_page(TextPage page, Big5Decoder& decoder) {
    const Cells cells{page};
    const LineCells line = find_line_cells(page);
    std::vector<PageGlyph> glyphs;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int column = 0; column < TEXT_COLUMNS;) {
            const uint8_t lead = cells.character(row, column);
            const bool pair = column + 1 < TEXT_COLUMNS && is_big5_lead(lead) &&
                              is_big5_trail(cells.character(row, column + 1)) &&
                              cells.attribute(row, column) == cells.attribute(row, column + 1) &&
                              !line[cells.index(row, column)] && !line[cells.index(row, column + 1)];
            if (!pair) {
                glyphs.push_back({row, column, 1, std::string(cp437_utf8(lead)), false});
                ++column;
                continue;
            }
            if (std::optional<std::string> text = decoder.decode(lead, cells.character(row, column + 1))) {
                glyphs.push_back({row, column, 2, std::move(*text), true});
            } else {
                glyphs.push_back({row, column, 1, std::string(REPLACEMENT_UTF8), false});
                glyphs.push_back({row, column + 1, 1, std::string(REPLACEMENT_UTF8), false});
            }
            column += 2;
        }
    }
    return glyphs;
}

std::string_view second_cell_fill(std::string_view glyph_utf8) {
    for (int byte = CP437_GRAPHICS_FIRST; byte <= CP437_GRAPHICS_LAST; ++byte) {
        if (cp437_utf8(uint8_t(byte)) != glyph_utf8) continue;
        switch (arms_of(uint8_t(byte)).right) {
        case Arm::Single: return cp437_utf8(CP437_SINGLE_HORIZONTAL);
        case Arm::Double: return cp437_utf8(CP437_DOUBLE_HORIZONTAL);
        case Arm::None: break;
        }
        break;
    }
    return " ";
}

}  // namespace host
