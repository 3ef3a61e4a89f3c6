// How the adapter's cells and cursor look on a terminal: an attribute byte as curses
// colours and attributes at the colour depth the terminal has, the colour pairs, and the
// hardware cursor's shape as a curses visibility or a DECSCUSR style.
#pragma once

#include <cstdint>

namespace host {

enum class ColourDepth : uint8_t {
    None,     // attributes only: bold for bright, reverse for a lit background
    Eight,    // bright foregrounds as bold
    Sixteen,
};

// How one cell's attribute byte looks, in curses colour numbers.
struct CellLook {
    short foreground = 7;
    short background = 0;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool invisible = false;  // drawn as a blank
    bool operator==(const CellLook&) const = default;
};
// A colour adapter's attribute: foreground in bits 0-3, background in 4-6, blink in 7. A
// monochrome adapter's (mode 7): 0x00 and 0x08 blank, 0x70 reversed, foreground 1
// underlined, bit 3 intense, bit 7 blinking.
CellLook cell_look(uint8_t attribute, bool monochrome_adapter, ColourDepth depth);
// The curses colour pair of a foreground and background; every pair of the depth gets its
// own number below colour_pair_count(depth), and light grey on black, the BIOS's own
// attribute, is pair 0 (the terminal's default pair).
short colour_pair(short foreground, short background, ColourDepth depth);
int colour_pair_count(ColourDepth depth);

// Starts curses's colours on the terminal it has just set up, with a pair for each
// combination the depth shows: the deepest of the terminal's that has them all.
ColourDepth start_colours();
// What curses draws next takes this look.
void set_cell_look(const CellLook& look, ColourDepth depth);

// The hardware cursor as the CRT controller holds it (screen_state): hidden when bit 5 of the start line is
// set, when the start line is below the end line (a VGA then shows none) or when it sits off
// the 80x25 screen; a block when it covers at least the lower half of the character cell's
// lines up to its end line, else an underline.
enum class CursorLook : uint8_t { Hidden, Underline, Block };
CursorLook cursor_look(uint16_t cursor_pos, uint16_t cursor_type);

// The curses cursor visibility (curs_set) for a look: without a cursor style, a block is
// curses's very visible cursor.
int cursor_visibility(CursorLook look, bool terminal_has_cursor_style);
// The terminal's cursor style sequence (its terminfo Ss) for a look that is not hidden: the
// VGA cursor blinks.
const char* cursor_style_sequence(const char* cursor_style, CursorLook look);

}  // namespace host
