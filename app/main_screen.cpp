// The main screen.
#include "app/main_screen.h"

#include <stdio.h>
#include <string.h>

#include "app/identify.h"
#include "app/name_output.h"
#include "app/settings.h"
#include "app/texts.h"
#include "app/update_run.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

char title_text[80];

namespace {

// No known chip answered. A window that still reads as an option ROM although it ignored
// every command is most often the PC's RAM copy of the card's BIOS: the commands never
// reached the chip, or never came back from it.
void report_no_flash() {
    window_printf("Flash rom doesn't exist!\n");
    if (rom_window_has_signature())
        window_printf("C000 may be a shadow copy in RAM: turn video BIOS\n"
                      "shadowing off in the BIOS setup and try again.\n");
}

// The chip took the ID exit and still shows its codes: nothing can be read from it, so
// nothing is saved or written. A chip starts in read mode when its power comes on.
void report_stuck_in_id_mode() {
    window_printf("The flash chip did not leave its ID mode.\n");
    window_printf("Turn the PC off and on again to reset the chip.\n");
}

constexpr char NAME_CUT_MARK[] = "...";

// The info window has two lines: a name reaching past the end of the second would scroll
// the first away. A name too long for what is left of the line shows its end, where the
// file's own name is, behind NAME_CUT_MARK. The run still uses the whole name.
void print_name_to_fit(const Window* window, const char* name) {
    // Up to the column before the last: a character there would move the cursor on.
    const size_t room = size_t(window->inner_right - window->cursor_col);
    const size_t length = strlen(name);
    if (length > room && room >= sizeof NAME_CUT_MARK - 1) {
        window_printf("%s", NAME_CUT_MARK);
        name += length - (room - (sizeof NAME_CUT_MARK - 1));
    }
    print_name(name);
}

}  // namespace

Result main_screen(ChipIdentity chip) {
    const bool chip_identified = chip == CHIP_IDENTIFIED;
    // A chip still showing its ID codes is no video BIOS: INT 10h, and DOS's console
    // behind it, would run ID codes as code. The screen is driven without them, to the end.
    if (chip == CHIP_IN_ID_MODE) vid_set_direct(true);
    screen_open(1, 7, 1);
    snprintf(title_text, sizeof title_text, " K452 VGA BIOS FLASH UTILITY V%s ", version_text);

    Window* window = nullptr;
    window_create(&window, WIN_TOP, 2, WIN_LEFT, 10, WIN_HEIGHT, 4, WIN_WIDTH, 60, WIN_TITLE, title_text,
                  WIN_TITLE_ATTR, 0x17, WIN_BORDER, BORDER_DOUBLE, WIN_BORDER_ATTR, 0x02, WIN_END);
    window_show(window);
    window_printf("Flash Type: ");
    if (chip_identified)
        window_printf("%s %s", manufacturer_table[manufacturer_index].name, device_table[device_index].name);
    else
        window_printf("unknown");
    window_printf("\nFilename: ");
    print_name_to_fit(window, image_name);

    window_create(&window, WIN_TOP, 18, WIN_LEFT, 10, WIN_HEIGHT, 3, WIN_WIDTH, 60, WIN_ATTR, 0x31, WIN_BORDER,
                  BORDER_DOUBLE, WIN_BORDER_ATTR, 0x31, WIN_END);
    window_show(window);
    window_printf("%s", notice_text);

    // The work window is the newest: every message of the run goes into it.
    window_create(&window, WIN_TOP, 6, WIN_LEFT, 10, WIN_HEIGHT, 12, WIN_WIDTH, 60, WIN_BORDER, BORDER_DOUBLE,
                  WIN_BORDER_ATTR, 0x0E, WIN_END);
    window_show(window);

    Result result = RESULT_NO_FLASH;
    if (chip_identified)
        result = run_update();
    else if (chip == CHIP_IN_ID_MODE)
        report_stuck_in_id_mode();
    else if (manufacturer_index < 0)
        report_no_flash();
    // A known maker's chip of a device not in the table is a flash chip: "Flash Type:
    // unknown" says all there is, and nothing is done with it.
    if (!answer_yes) {  // a batch file goes on by itself
        window_printf("Press any key to exit!\n");
        get_key();
    }
    screen_close();
    return result;
}
