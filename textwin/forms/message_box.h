// Message and dialog boxes: a few centred lines in a window of their own that wait for a
// key and put the screen back, the four ready-made dialogs, and the yes/no prompt texts.
#pragma once

#include <stdint.h>

struct Window;

// ---- the screen a box pops up over ----------------------------------------------------------
// A box takes the screen over itself only when nothing has: it then gives it back when it
// closes. Otherwise it leaves the caller's take-over alone and puts the cursor back.
struct BoxScreen {
    uint8_t owned;        // 1 when the box's own take-over has to be given back
    uint16_t cursor_pos;  // row high, column low, before the box
};
BoxScreen box_screen_open(int16_t clear, int16_t fill_attr, int16_t save);
// Closes the box's window (null ignored), then the take-over or the cursor as found.
void box_screen_close(const BoxScreen& screen, Window* box);

// ---- boxes: string arguments after the title are lines, ended by a null pointer --------
// Boxes are moved and cut to lie wholly on the screen, frame and all: titles and lines are
// cut to the box, and lines past its interior are not shown.
// Centred in the current window's size (placed from the screen's corner), else in the
// screen; the default frame, a line each with a blank before it. A title with no lines is
// shown as the only line under an empty title. The key that closed it; -1 for a null title.
int16_t message_box(const char* title, ...);
// Centred on the screen, lines in `attr` from the second interior row, cursor parked.
// wait < 0: returns 0 and leaves the box up, in the window list until it is closed with the
// others; without a take-over to join, the box stays drawn but the take-over it made for
// itself is given back at once, so that a later screen_open works. 0: closed at once, 0;
// 1: keys until Y, y, N, n, Esc or Ctrl+Enter, which is returned (Enter does not end it);
// above 1: any key, returned. -1 for a null title.
int16_t dialog_box(int16_t attr, const char* border, int16_t border_attr, int16_t wait,
                   const char* title, ...);
// Frameless dialogs in the take-over's colours: the alert tune, then any key.
int16_t alert_box(const char* message);
int16_t notify_box(const char* message);
int16_t confirm_box(const char* message);  // Y/N keys as dialog_box's wait 1
int16_t prompt_box(const char* line1, const char* line2);  // any key

// Questions for confirm_box: abandon?, confirm?, delete the source data?, record locking
// failed, retry? The library itself asks none of them.
constexpr int16_t YES_NO_PROMPT_COUNT = 4;
extern const char* const yes_no_prompts[YES_NO_PROMPT_COUNT];
