// Boxes kept on the screen.
#include "textwin/forms/box_place.h"

#include "textwin/bios_video.h"

namespace {

constexpr int16_t SHADOW_ROWS = 1;
constexpr int16_t SHADOW_COLS = 2;
constexpr uint8_t BIG5_LEAD_FIRST = 0x81;
constexpr uint8_t BIG5_LEAD_LAST = 0xFE;

// One extent: at most `room`, then its start moved so that it ends inside it.
void fit(int16_t& start, int16_t& size, int16_t room) {
    if (size > room) size = room;
    const int16_t last_start = int16_t(room - (size > 0 ? size : 0));
    if (start > last_start) start = last_start;
    if (start < 0) start = 0;
}

}  // namespace

BoxPlace box_on_screen(int16_t top, int16_t left, int16_t height, int16_t width, bool shadow) {
    BoxPlace place = {top, left, height, width};
    fit(place.top, place.height, int16_t(VID_ROWS - (shadow ? SHADOW_ROWS : 0)));
    fit(place.left, place.width, int16_t(VID_COLUMNS - (shadow ? SHADOW_COLS : 0)));
    return place;
}

int16_t box_text_fit(const char* text, int16_t columns) {
    if (text == nullptr) return 0;
    int16_t used = 0;
    while (text[used] != '\0' && used < columns) {
        const uint8_t byte = static_cast<uint8_t>(text[used]);
        const bool pair = byte >= BIG5_LEAD_FIRST && byte <= BIG5_LEAD_LAST && text[used + 1] != '\0';
        if (!pair) {
            ++used;
        } else if (used + 2 <= columns) {
            used = int16_t(used + 2);
        } else {
            break;
        }
    }
    return used;
}
