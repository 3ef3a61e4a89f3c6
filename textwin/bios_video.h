// The text screen at the lowest level: the video mode and screen segment, the BIOS video
// services (INT 10h) or, in direct mode, their work done on the hardware, and cells stored
// straight into text-mode video memory.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

constexpr int16_t VID_ROWS = 25;
constexpr int16_t VID_COLUMNS = 80;
constexpr uint16_t VID_SEGMENT_COLOUR = 0xB800;
constexpr uint16_t VID_SEGMENT_MONO = 0xB000;
constexpr uint16_t VID_MODE_MONO = 7;
constexpr uint8_t VID_BLANK = 0x20;
constexpr uint8_t VID_CURSOR_OFF = 0x20;  // bit 5 of the start line: the BIOS hides the cursor
constexpr int16_t VID_SCROLL_UP = 0;
constexpr int16_t VID_SCROLL_DOWN = 1;

// Segment of text page 0 (B800 until vid_query_mode finds mode 7), the mode found by the last
// vid_query_mode, and the display page given to the cursor services (always 0).
extern uint16_t screen_segment;
extern uint16_t screen_mode;
extern uint8_t screen_page;

// Video memory is followed directly by the ROM window: in segment B800 a row above 0 wraps
// to B800:FFxx = C000:7Fxx and a row past about 204 reaches B800:8000 = C000:0000, where
// a stray store writes the flash chip. So every cell the library stores, reads, saves or
// restores is taken here, and only inside the active page (rows 0-24, columns 0-79); a
// cell outside is clipped: not stored, read as VID_OFF_PAGE_CELL, never wrapped onto
// another segment (nor onto another row, but by a string, which runs on as the page's
// cells follow each other). Callers keep their geometry; what lies on the page is shown.
constexpr uint16_t VID_OFF_PAGE_CELL = 0x0720;  // a blank in light grey
bool vid_on_page(int16_t row, int16_t column);
// Far address of cell (row, column) of page 0; null for a cell off the page.
pc::FarPtr vid_cell_address(int16_t row, int16_t column);
// The part of a rectangle (top row, left column, rows, columns) on the page; rows and
// columns 0 when none of it is.
struct VidRect {
    int16_t row, column, rows, columns;
};
VidRect vid_clip(int16_t row, int16_t column, int16_t rows, int16_t columns);

// ---- direct mode ------------------------------------------------------------------------
// A card whose flash chip sits unshadowed at C000 runs its video BIOS out of that chip: while
// the chip is rewritten, INT 10h (and the DOS console, which goes through it) would run new
// code for the pages already written and old code for the rest, or read status bits while
// the chip writes, and the PC may hang. Whoever rewrites the chip turns direct mode on
// before its first page and off once a BIOS whose pages are all whole has been restarted.
// While it is on, nothing below calls INT 10h, and window output, the screen take-over and
// release and the message of a failed screen save write no console either: the mode comes
// from the BIOS data area (0040:0049); the cursor from its words (0040:0050 page 0's
// position, 0040:0060 the shape), which a move or a shape change keeps in step as the BIOS
// does, so that a BIOS that comes back later agrees, and sets in the CRT controller (3D4h,
// 3B4h in mode 7: location 0Eh/0Fh as row x 80 + column, shape 0Ah/0Bh); scrolling moves
// cells inside the page, clipped as the BIOS form is; the attribute at the cursor is read
// from video memory; teletype output stores cells with the BIOS's rules (wrap, scroll,
// backspace, the bell on the speaker); a pixel is not drawn.
void vid_set_direct(bool on);
bool vid_is_direct();

// ---- BIOS services (direct mode: see above) ---------------------------------------------
int16_t vid_query_mode();  // sets screen_mode and screen_segment
// Inclusive corner cells, cut to the page (nothing when none of it is there). A line count
// of 0, or one not below the height, blanks it all.
void vid_scroll(int16_t direction, int16_t lines, int16_t attribute, int16_t top, int16_t left,
                int16_t bottom, int16_t right);
void vid_blank_screen();           // attribute 0x00 in mode 7, else 0x07
uint16_t vid_attr_at_cursor();     // attribute byte, high byte 0; off the page that of VID_OFF_PAGE_CELL
uint16_t vid_get_cursor_pos();     // row high, column low
uint16_t vid_get_cursor_shape();   // start line (with the off bit) high, end line low
void vid_set_cursor_shape(int16_t start_line, int16_t end_line, int16_t visible);
// (255, 255) is off the screen. Where the data area (0040:0050) has the cursor already, no
// call is made: a window's text that ends where the last one did costs no INT 10h.
void vid_set_cursor_pos(int16_t row, int16_t column);
void vid_put_pixel(int16_t x, int16_t y, int16_t colour);
// Cursor to (row, column) on page 0, then the string through teletype output; the colour
// counts in graphics modes only. A null string, or a position off the page, writes nothing.
void vid_tty_string(int16_t row, int16_t column, const char* text, int16_t colour);
// One character through teletype output at the cursor of page 0: the BIOS moves the cursor,
// wraps, scrolls and rings the bell. With the cursor off the page (parked, or moved there)
// the BIOS would store the character past video memory: only the bell is sounded then.
void vid_tty_char(int16_t character, int16_t colour);

// ---- video memory: cells off the page are clipped (see vid_on_page) ----------------------
void vid_fill_blanks(int16_t row, int16_t column, int16_t rows, int16_t columns,
                     int16_t attribute);
void vid_put_cell(int16_t row, int16_t column, int16_t character, int16_t attribute);  // 0 stores nothing
// Consecutive cells from (row, column) in memory order: past column 79 the string runs on
// at column 0 of the next row. Of those cells only the page's 2,000 are stored (none before
// row 0 column 0 or after row 24 column 79); a null or empty string stores nothing.
void vid_put_string(int16_t row, int16_t column, const char* text, int16_t attribute);
void vid_set_attrs(int16_t row, int16_t column, int16_t count, int16_t attribute);
void vid_put_char(int16_t character, int16_t row, int16_t column);
void vid_put_word(int16_t row, int16_t column, uint16_t cell);  // character low, attribute high
// `count` cells of one row from (row, column), from near memory (character low, attribute
// high), in one block: cells off the page are passed over as in vid_write_cells.
void vid_put_cells(int16_t row, int16_t column, int16_t count, const uint16_t* cells);
uint16_t vid_get_char(int16_t row, int16_t column);
uint16_t vid_get_cell(int16_t row, int16_t column);  // character low, attribute high
// `count` cells of one row from (row, column) to or from a far block, cell i at byte 2 i;
// cells off the page are passed over in the block as on the screen.
void vid_read_cells(int16_t row, int16_t column, int16_t count, pc::FarPtr to);
void vid_write_cells(int16_t row, int16_t column, int16_t count, pc::FarPtr from);
int16_t vid_is_colour();                             // 1 unless screen_mode is 7
