// The window library at a glance: three overlapping windows with titles, shadows and both
// border kinds, text that wraps and scrolls, closed in another order than they were
// opened, a key between the steps; the screen is given back as it was.
#include "textwin/big5_texts.h"
#include "textwin/bios_keyboard.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

constexpr int16_t ATTR_WHITE_ON_BLUE = 0x1F;
constexpr int16_t ATTR_CYAN_ON_BLUE = 0x1B;
constexpr int16_t ATTR_YELLOW_ON_BLUE = 0x1E;
constexpr int16_t ATTR_BLACK_ON_CYAN = 0x30;
constexpr int16_t ATTR_WHITE_ON_CYAN = 0x3F;
constexpr int16_t ATTR_LIGHT_GREY = 0x07;
constexpr int16_t ATTR_YELLOW = 0x0E;
constexpr int16_t ATTR_SHADOW = 0x08;
constexpr int SCROLL_LINES = 9;

void wait_for_key() {
    window_printf("\n-- press a key --");
    get_key();
}

}  // namespace

int main() {
    screen_open(1, ATTR_LIGHT_GREY, 1);

    Window* first = nullptr;
    window_create(&first, WIN_TOP, 2, WIN_LEFT, 4, WIN_HEIGHT, 12, WIN_WIDTH, 40,
                  WIN_ATTR, ATTR_WHITE_ON_BLUE, WIN_BORDER_ATTR, ATTR_CYAN_ON_BLUE,
                  WIN_TITLE, " Single-line border ", WIN_TITLE_ATTR, ATTR_YELLOW_ON_BLUE,
                  WIN_SHADOW, ATTR_SHADOW, WIN_END);
    window_show(first);
    window_printf("This window has the default border, a centred title and a shadow. "
                  "Text wraps at the right edge of the interior.\n\tA tab moves 8 columns.");
    wait_for_key();

    Window* wide = nullptr;
    window_create(&wide, WIN_TOP, 6, WIN_LEFT, 30, WIN_HEIGHT, 10, WIN_WIDTH, 36,
                  WIN_ATTR, ATTR_BLACK_ON_CYAN, WIN_BORDER, BORDER_BIG5_SINGLE,
                  WIN_BORDER_ATTR, ATTR_WHITE_ON_CYAN, WIN_TITLE, BIG5_WINDOWS_DEMO_TITLE,
                  WIN_TITLE_ATTR, ATTR_WHITE_ON_CYAN, WIN_SHADOW, ATTR_SHADOW, WIN_END);
    window_show(wide);
    window_printf("A 16-byte border of double-byte characters: two columns on each side, "
                  "one row at top and bottom. It covers part of the first window.");
    wait_for_key();

    Window* scrolling = nullptr;
    window_create(&scrolling, WIN_TOP, 17, WIN_LEFT, 10, WIN_HEIGHT, 6, WIN_WIDTH, 60,
                  WIN_BORDER, BORDER_DOUBLE, WIN_BORDER_ATTR, ATTR_YELLOW,
                  WIN_TITLE, " Double-line border ", WIN_SHADOW, ATTR_SHADOW, WIN_END);
    window_show(scrolling);
    for (int line = 1; line <= SCROLL_LINES; ++line)
        window_printf("%sLine %d of %d: the interior scrolls up past its bottom.",
                      line == 1 ? "" : "\n", line, SCROLL_LINES);
    wait_for_key();

    window_close(wide);
    window_printf("\nThe Big5 window is closed; this one is still current.");
    wait_for_key();

    window_close(scrolling);
    window_printf("\nBack here: closing the newest window made this one current again.");
    wait_for_key();

    window_close(first);
    screen_close();
    window_printf("windows demo: the screen is given back as it was.\n");
    return 0;
}
