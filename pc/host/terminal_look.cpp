// Attribute bytes and the hardware cursor as curses shows them.
#include "pc/host/terminal_look.h"

#include "pc/host/screen_text.h"

// Last: curses and terminfo define macros with everyday names (move, erase, columns).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

// Turns attribute bytes and cursor words into curses colours, attributes, pairs and visibilities.
// start_colours comes first, once curses is set up, and picks the depth that the other colour
// functions are given. cell_look decodes an attribute byte for that depth, and set_cell_look
// passes the result to curses with the number from colour_pair, the same function that numbered
// the pairs when they were initialised. The cursor is classified by cursor_look, whose result
// selects a visibility or a style sequence.
constexpr uint8_t CURSOR_START_OFF = 0x20;  // bit 5 of the CRTC cursor start register
constexpr uint8_t CURSOR_LINE_MASK = 0x1F;
constexpr uint8_t ATTR_BRIGHT = 0x08;
constexpr uint8_t ATTR_BLINK = 0x80;

// The adapter's colour bits are blue, green, red from bit 0; curses numbers them the other
// way round (red first).
constexpr short VGA_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr short CURSES_BRIGHT = 8;

// DECSCUSR cursor styles: the VGA cursor blinks.
constexpr int CURSOR_STYLE_BLINKING_BLOCK = 1;
constexpr int CURSOR_STYLE_BLINKING_UNDERLINE = 3;
// curs_set's visibilities.
constexpr int CURSOR_INVISIBLE = 0, CURSOR_NORMAL = 1, CURSOR_VERY_VISIBLE = 2;

// look.invisible has no attribute here, so whoever draws the cell must write a blank for it.
attr_t curses_attributes(const CellLook& look) {
    attr_t attributes = A_NORMAL;
    if (look.bold) attributes |= A_BOLD;
    if (look.blink) attributes |= A_BLINK;
    if (look.underline) attributes |= A_UNDERLINE;
    if (look.reverse) attributes |= A_REVERSE;
    return attributes;
}

}  // namespace

// Attribute 0x1E on a colour adapter is bright yellow on blue: foreground 11 and background 4 at
// Sixteen, 3 and 4 with bold at Eight, bold and reverse at None.
CellLook cell_look(uint8_t attribute, bool monochrome_adapter, ColourDepth depth) {
    CellLook look;
    const bool bright = attribute & ATTR_BRIGHT;
    look.blink = attribute & ATTR_BLINK;
    short foreground = VGA_TO_CURSES[attribute & 0x07];
    short background = VGA_TO_CURSES[(attribute >> 4) & 0x07];
    if (monochrome_adapter) {
        // The mask drops the bright and blink bits, so 0x08 and 0x80 are blank like 0x00, and 0xF0
        // is reversed like 0x70.
        const uint8_t colours = attribute & 0x77;
        look.invisible = colours == 0x00;
        look.reverse = colours == 0x70;
        look.underline = (attribute & 0x07) == 0x01;
        foreground = COLOR_WHITE;
        background = COLOR_BLACK;
    }
    switch (depth) {
    case ColourDepth::Sixteen:
        look.foreground = short(bright ? foreground + CURSES_BRIGHT : foreground);
        look.background = background;
        break;
    case ColourDepth::Eight:
        look.foreground = foreground;
        look.background = background;
        look.bold = bright;
        break;
    case ColourDepth::None:
        look.bold = bright;
        if (!monochrome_adapter) {
            look.reverse = background != COLOR_BLACK;
            // Without colours, equal foreground and background would show as readable text; a
            // bright foreground differs from its background, so 0x11 is blanked but 0x19 is not.
            look.invisible = foreground == background && !bright;
        }
        break;
    }
    return look;
}

int colour_pair_count(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Sixteen: return 16 * 8;
    case ColourDepth::Eight: return 8 * 8;
    case ColourDepth::None: break;
    }
    return 1;
}

short colour_pair(short foreground, short background, ColourDepth depth) {
    if (depth == ColourDepth::None) return 0;
    const int foregrounds = colour_pair_count(depth) / 8;
    const int index = background * foregrounds + foreground;
    const int grey_on_black = COLOR_BLACK * foregrounds + COLOR_WHITE;
    // Rotates the numbering so that light grey on black lands on 0; adding the count keeps the
    // remainder from going negative. At Sixteen, black on black is (0 - 7 + 128) % 128 = 121.
    return short((index - grey_on_black + colour_pair_count(depth)) % colour_pair_count(depth));
}

ColourDepth start_colours() {
    ColourDepth depth = ColourDepth::None;
    if (!has_colors() || start_color() != OK) return depth;
    // Gives pair 0 its colours, which is why the loop below skips it.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= colour_pair_count(ColourDepth::Sixteen))
        depth = ColourDepth::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= colour_pair_count(ColourDepth::Eight))
        depth = ColourDepth::Eight;
    // At None this is 1 / 8 = 0, so no pair is initialised.
    const int foregrounds = colour_pair_count(depth) / 8;
    for (short background = 0; background < 8; ++background)
        for (short foreground = 0; foreground < foregrounds; ++foreground)
            if (const short pair = colour_pair(foreground, background, depth); pair != 0)
                init_pair(pair, foreground, background);
    return depth;
}

void set_cell_look(const CellLook& look, ColourDepth depth) {
    attr_set(curses_attributes(look), colour_pair(look.foreground, look.background, depth), nullptr);
}

CursorLook cursor_look(uint16_t cursor_pos, uint16_t cursor_type) {
    const uint8_t start = uint8_t(cursor_type >> 8);
    const int row = cursor_pos >> 8, column = cursor_pos & 0xFF;
    if ((start & CURSOR_START_OFF) || row >= TEXT_ROWS || column >= TEXT_COLUMNS) return CursorLook::Hidden;
    const int first = start & CURSOR_LINE_MASK, last = cursor_type & CURSOR_LINE_MASK;
    if (first > last) return CursorLook::Hidden;
    // Doubling avoids a fraction: 0x0307 gives 6 <= 7, a block, while 0x0607 gives 12 > 7, an
    // underline.
    return first * 2 <= last ? CursorLook::Block : CursorLook::Underline;
}

int cursor_visibility(CursorLook look, bool terminal_has_cursor_style) {
    if (look == CursorLook::Hidden) return CURSOR_INVISIBLE;
    // With a style sequence the shape comes from that, so a block needs only normal visibility.
    return look == CursorLook::Block && !terminal_has_cursor_style ? CURSOR_VERY_VISIBLE : CURSOR_NORMAL;
}

// The result lies in a buffer that curses reuses, so send or copy it before the next such call.
const char* cursor_style_sequence(const char* cursor_style, CursorLook look) {
    return tiparm(cursor_style,
                  look == CursorLook::Block ? CURSOR_STYLE_BLINKING_BLOCK : CURSOR_STYLE_BLINKING_UNDERLINE);
}

}  // namespace host
