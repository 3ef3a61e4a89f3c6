// Where the library puts the boxes it places itself (message and dialog boxes, the pick
// list, menus, the disk-error box, the range line): wholly on the screen, however small the
// window they are centred in or long their text, so that no frame or shadow cell is lost.
#pragma once

#include <stdint.h>

struct BoxPlace {
    int16_t top, left, height, width;  // frame included
};

// The box cut to the screen's size, less the row below and two columns right that a
// shadow takes when it has one, then moved in as little as that needs. A size below 1 is
// kept (such a box draws nothing).
BoxPlace box_on_screen(int16_t top, int16_t left, int16_t height, int16_t width, bool shadow);
// Bytes of `text` that fill at most `columns` cells, without splitting a Big5 double-byte
// character (a lead byte 0x81-0xFE and the byte after it).
int16_t box_text_fit(const char* text, int16_t columns);
