// The text screen as a person reads it: the code page 437 glyph of every character byte in
// UTF-8, and an 80x25 text page (character, attribute per cell) rendered as lines of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr size_t TEXT_CELL_BYTES = 2;  // character, then attribute
constexpr size_t TEXT_PAGE_BYTES = TEXT_COLUMNS * TEXT_ROWS * TEXT_CELL_BYTES;

using TextPage = std::span<const uint8_t, TEXT_PAGE_BYTES>;

// The glyph the adapter's character generator draws for `byte`. The control range shows
// its pictures; 0x00 and 0xFF, blank cells on the screen, are a plain space.
char32_t cp437_code_point(uint8_t byte);
std::string_view cp437_utf8(uint8_t byte);

// One row's characters, attributes left out: exactly 80 glyphs, no line end.
std::string render_text_row(TextPage page, int row);
// All 25 rows, each followed by "\n".
std::string render_text_page(TextPage page);

}  // namespace host
