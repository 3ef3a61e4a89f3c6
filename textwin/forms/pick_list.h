// The pop-up pick list: strings in a framed box, one highlighted, chosen with the cursor
// keys and Enter; the screen under the box is saved and put back.
#pragma once

#include <stdint.h>

using PickAction = void (*)(int16_t choice);

// A box at (top, left) of `count` + 2 rows and `width` columns; string i on row top + i + 1
// from column left + 2, cut to the `width` - 4 highlighted columns. A box that would reach
// off the screen is moved and cut to lie on it; when it then has fewer rows than strings,
// its rows show a view of them that follows the highlight. Starts on *choice (0 when it is
// outside the list). Enter stores the index in *choice, calls on_choose with it
// (when not null) and returns it; Esc returns -1 and leaves *choice alone. Up and Down wrap,
// Home and End go to the ends. -1 at once, nothing drawn, for null strings or choice, a
// count below 1 or a width below 5.
int16_t pick_list(int16_t top, int16_t left, const char* const* strings, int16_t count,
                  int16_t width, int16_t* choice, int16_t attr, int16_t hilite_attr,
                  PickAction on_choose);
