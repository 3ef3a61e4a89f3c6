// Screen take-over and release: the video mode and the dialog colours chosen for it, the
// screen and cursor saved at take-over, and the window list with its current entry.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

struct Window;
struct WindowNode;

// Scan lines of the cursor shape that the take-over sets.
constexpr int16_t CURSOR_DEFAULT_START = 15;
constexpr int16_t CURSOR_DEFAULT_END = 17;

// ---- take-over state ----------------------------------------------------------------------
extern pc::FarPtr saved_screen;        // whole screen from screen_open, null when not asked for
extern uint16_t saved_cursor_pos;      // row high, column low
extern uint16_t saved_cursor_shape;    // start line (flag bits included) high, end line low
// The two end nodes of the window list; both null while the screen is not taken over.
extern WindowNode* window_list_head;
extern WindowNode* window_list_tail;
extern WindowNode* current_node;
extern Window* current_window;         // where window_printf writes; null = standard output
// Attributes of the library's four message-box kinds, set for the adapter by screen_open.
extern int16_t alert_attr;
extern int16_t notify_attr;
extern int16_t message_attr;
extern int16_t prompt_attr;

// Takes the screen over: video mode, dialog colours, an empty window list, the cursor
// remembered; `save` non-zero keeps the whole screen for screen_close, then `clear` non-zero
// blanks it in `fill_attr`; the cursor gets its default shape. Ignored while a take-over is
// active, and nothing is taken over when the list's end nodes cannot be allocated.
void screen_open(int16_t clear, int16_t fill_attr, int16_t save);
// Gives the screen back: every window closed newest first, the saved screen, cursor shape
// (a hidden cursor stays hidden) and position put back. Nothing while not taken over.
void screen_close();
void cursor_default();  // shape CURSOR_DEFAULT_START..CURSOR_DEFAULT_END, visible
void cursor_park();     // row 255, column 255: off the screen
