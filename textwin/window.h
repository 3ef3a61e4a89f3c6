// Windows and their tag lists: the Window record, window_create, closing and hiding, the
// window list between the take-over's two end nodes, and the library's border strings.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"
#include "textwin/screen.h"

struct Field;

// All integers are 16-bit signed; rows and columns are absolute screen positions.
struct Window {
    int16_t top;           // whole window, frame included
    int16_t left;
    int16_t height;
    int16_t width;
    int16_t cursor_col;    // output cursor
    int16_t cursor_row;
    int16_t inner_left;    // interior, bounds inclusive
    int16_t inner_right;
    int16_t inner_top;
    int16_t inner_bottom;
    int16_t attr;          // text and blank interior (low byte used)
    int16_t border_attr;
    int16_t title_attr;
    int16_t shadow_attr;   // negative: no shadow
    int16_t field_count;   // input fields attached; only the forms layer raises it
    Field* first_field;    // the forms layer's record; the core only holds the pointer
    // The window plus one row below and two columns right, saved by window_show; null
    // until then and once put back.
    pc::FarPtr saved_under;
    pc::FarPtr cursor_cell;  // video-memory cell at (cursor_row, cursor_col); null off the page
    const char* border;      // 8 or 16 bytes, null for no frame; the caller's string
    const char* title;       // the caller's string, or null
};

struct WindowNode {
    WindowNode* prev;
    WindowNode* next;
    Window* window;  // null for the two end nodes
};

// ---- tags: each but WIN_END is followed by its value (int, or a string for WIN_BORDER and
// WIN_TITLE); any other tag is passed over without a value ---------------------------------
constexpr int16_t WIN_END = 0;
constexpr int16_t WIN_TOP = 0x7101;
constexpr int16_t WIN_LEFT = 0x7102;
constexpr int16_t WIN_HEIGHT = 0x7103;
constexpr int16_t WIN_WIDTH = 0x7104;
constexpr int16_t WIN_ATTR = 0x7105;
constexpr int16_t WIN_BORDER = 0x7106;
constexpr int16_t WIN_BORDER_ATTR = 0x7107;
constexpr int16_t WIN_SHADOW = 0x7108;
constexpr int16_t WIN_TITLE = 0x7118;
constexpr int16_t WIN_TITLE_ATTR = 0x7119;

// Borders are 8 bytes of single-byte characters (one column a side) or 16 bytes of
// double-byte characters (two columns a side); any other length is framed but not drawn.
constexpr size_t BORDER_NARROW_BYTES = 8;
constexpr size_t BORDER_WIDE_BYTES = 16;
// The characters of a border: top edge, bottom edge, left edge, right edge, then the
// top-left, top-right, bottom-left and bottom-right corners. BORDER_SINGLE, the default, and
// BORDER_DOUBLE are code page 437.
inline constexpr char BORDER_SINGLE[] = "\xC4\xC4\xB3\xB3\xDA\xBF\xC0\xD9";
inline constexpr char BORDER_DOUBLE[] = "\xCD\xCD\xBA\xBA\xC9\xBB\xC8\xBC";

// Builds a window from the tag list that follows `out` (ended by WIN_END), appends it to the
// window list and makes it current; nothing is drawn. Stores the window through `out` and
// returns it; returns null and stores nothing while the screen is not taken over or when no
// memory is left for the record.
Window* window_create(Window** out, ...);
// Out of the list, the screen under it put back, freed; a window never shown puts nothing
// back. Its input fields are not freed: they keep the form's results, without window,
// until the caller releases them (field_release). Closing the current window makes the
// next one current, else the one before it, else none. A null window is ignored.
void window_close(Window* window);
void window_close_all();  // newest first
// Puts back and frees the screen saved under the window; 0, or -1 for a null window.
int16_t window_hide(Window* window);
// Attribute of later text and scrolling; nothing is redrawn. Null (or no current) ignored.
void window_set_attr(Window* window, int16_t attr);
void current_window_set_attr(int16_t attr);

// ---- a window's input fields ------------------------------------------------------------
// Fields are the forms layer's, which stands on this core: the core must not depend on it, so
// that a program making no field links no forms code. The first field made on any window
// sets these two; until then no window has fields and both are null.
// What window_show does after drawing a window with fields: draws them and runs the form, 1
// when it is accepted, 0 when cancelled.
extern int16_t (*window_fields_show)(Window* window);
// What window_close does to a window's fields: takes them off it, keeping their results.
extern void (*window_fields_detach)(Window* window);

// ---- the window list --------------------------------------------------------------------
// A new node for the window just before `anchor`; null, and nothing allocated, when the
// anchor is null or the head node (nothing can go before it) or no memory is left.
WindowNode* window_list_insert(Window* window, WindowNode* anchor);
// Unlinks and frees the node; the end nodes are never removed. Removing the current entry
// selects the next window, else the previous one, else no window.
void window_list_remove(WindowNode* node);
WindowNode* window_list_find(Window* window);  // from the newest; null when absent
// Makes the node current, and its window, if it has one, the current window.
void window_list_select(WindowNode* node);
