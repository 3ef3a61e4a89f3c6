// A window, a line of text in it and a key wait, from the installed window library.
#include <stdio.h>

#include "textwin/bios_keyboard.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

int main() {
    screen_open(1, 0x07, 1);
    Window* window = nullptr;
    window_create(&window, WIN_TOP, 5, WIN_LEFT, 10, WIN_HEIGHT, 5, WIN_WIDTH, 40,
                  WIN_ATTR, 0x1F, WIN_TITLE, " Installed textwin ", WIN_SHADOW, 0x08, WIN_END);
    window_show(window);
    window_printf("Linked from the package.");
    const uint16_t key = get_key();
    window_close(window);
    screen_close();
    printf("consumer: key %04X\n", unsigned(key));
    return 0;
}
