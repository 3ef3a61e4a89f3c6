// Menus and boxes at a glance: a menu bar with two pull-downs and a sub-menu whose actions
// open each kind of box, the disk-error box and a pick list, reporting what each returned in a status window.
// F1 anywhere on the bar opens a message box; Alt+X or Quit ends the demo.
#include <stdio.h>

#include "textwin/forms/critical_error.h"
#include "textwin/forms/menu.h"
#include "textwin/forms/message_box.h"
#include "textwin/forms/pick_list.h"
#include "textwin/forms/positioned_output.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

constexpr int16_t ATTR_LIGHT_GREY = 0x07;
constexpr int16_t ATTR_MENU = 0x30;
constexpr int16_t ATTR_MENU_HILITE = 0x1F;
constexpr int16_t ATTR_SHADOW = 0x08;
constexpr int16_t ATTR_STATUS = 0x1E;
constexpr int16_t ATTR_PICK = 0x5F;
constexpr int16_t ATTR_PICK_HILITE = 0x70;
constexpr int16_t DIALOG_ANY_KEY = 2;
constexpr uint16_t KEY_F1 = 0x3B00;

const char* const FRUITS[] = {"Apple", "Pear", "Plum", "Quince", "Medlar"};
constexpr int16_t FRUIT_COUNT = 5;
int16_t fruit = 0;

void report(const char* what, int16_t key) { window_printf("%s returned 0x%04X\n", what, uint16_t(key)); }

int16_t show_message(Menu*) {
    report("message_box", message_box(" About ", "Menus and boxes of the window library.", "Any key closes this box.", nullptr));
    return 0;
}
int16_t show_dialog(Menu*) {
    report("dialog_box", dialog_box(0x1F, BORDER_DOUBLE, 0x1B, DIALOG_ANY_KEY, " Dialog ", "A framed dialog box.",
                                    "Any key closes it.", nullptr));
    return 0;
}
int16_t show_alert(Menu*) {
    report("alert_box", alert_box("Alert: the tune plays first."));
    return 0;
}
int16_t show_notify(Menu*) {
    report("notify_box", notify_box("Notice: the tune plays first."));
    return 0;
}
int16_t show_confirm(Menu*) {
    report("confirm_box", confirm_box(yes_no_prompts[1]));
    return 0;
}
int16_t show_prompt(Menu*) {
    report("prompt_box", prompt_box("A prompt box of two lines.", "Any key closes it."));
    return 0;
}
void fruit_chosen(int16_t choice) { window_printf("on_choose: %s\n", FRUITS[choice]); }
int16_t show_fruits(Menu*) {
    report("pick_list", pick_list(5, 30, FRUITS, FRUIT_COUNT, 14, &fruit, ATTR_PICK, ATTR_PICK_HILITE, fruit_chosen));
    return 0;
}
int16_t show_yes_no(Menu*) {
    int16_t question = 0;
    if (pick_list(5, 30, yes_no_prompts, YES_NO_PROMPT_COUNT, 32, &question, ATTR_PICK, ATTR_PICK_HILITE, nullptr) >= 0)
        report("confirm_box", confirm_box(yes_no_prompts[question]));
    return 0;
}
// The box DOS's interrupt 24h would bring up for drive B not ready on a read.
int16_t show_disk_error(Menu*) {
    report("critical_error_prompt", critical_error_prompt(0x0001, 0x0002, pc::far_ptr(0, 0)));
    return 0;
}
int16_t quit(Menu*) { return int16_t(MENU_KEY_ALT_X); }

Menu* make_menus() {
    Menu* bar = menu_create(nullptr, MNU_TOP, 0, MNU_LEFT, 0, MNU_WIDTH, 80, MNU_BAR, 1, MNU_ATTR, ATTR_MENU,
                            MNU_BORDER_ATTR, ATTR_MENU, MNU_HILITE_ATTR, ATTR_MENU_HILITE, MNU_RIGHT_TITLE, " menu demo ",
                            MNU_ITEMS, "Boxes", "Lists", "Quit", nullptr, MNU_ACTIONS, 2, quit, -1,
                            MNU_HOTKEYS, KEY_F1, show_message, 0, MNU_END);
    Menu* boxes = menu_create(bar, MNU_PARENT_ITEM, 0, MNU_ATTR, ATTR_MENU, MNU_BORDER_ATTR, ATTR_MENU,
                              MNU_HILITE_ATTR, ATTR_MENU_HILITE, MNU_SHADOW, ATTR_SHADOW,
                              MNU_ITEMS, "Message box", "Dialog box", "", "Ready-made", nullptr,
                              MNU_ACTIONS, 0, show_message, 1, show_dialog, -1, MNU_END);
    // Opens beside its pull-down rather than over it.
    menu_create(boxes, MNU_PARENT_ITEM, 2, MNU_TOP, boxes->top + 3, MNU_LEFT, boxes->left + boxes->width + 1,
                MNU_ATTR, ATTR_MENU, MNU_BORDER_ATTR, ATTR_MENU, MNU_HILITE_ATTR, ATTR_MENU_HILITE,
                MNU_SHADOW, ATTR_SHADOW, MNU_ITEMS, "Alert", "Notify", "Confirm", "Prompt", "Disk error", nullptr,
                MNU_ACTIONS, 0, show_alert, 1, show_notify, 2, show_confirm, 3, show_prompt, 4, show_disk_error, -1,
                MNU_END);
    menu_create(bar, MNU_PARENT_ITEM, 1, MNU_ATTR, ATTR_MENU, MNU_BORDER_ATTR, ATTR_MENU, MNU_HILITE_ATTR,
                ATTR_MENU_HILITE, MNU_SHADOW, ATTR_SHADOW, MNU_ITEMS, "Pick a fruit", "Yes/no questions", nullptr,
                MNU_ACTIONS, 0, show_fruits, 1, show_yes_no, -1, MNU_END);
    return bar;
}

}  // namespace

int main() {
    screen_open(1, ATTR_LIGHT_GREY, 1);
    put_printf(24, 0, ATTR_LIGHT_GREY, "Arrows: move  Enter: choose  Esc: close a menu  F1: about  Alt+X: quit");
    Window* status = nullptr;
    window_create(&status, WIN_TOP, 14, WIN_LEFT, 2, WIN_HEIGHT, 9, WIN_WIDTH, 74, WIN_ATTR, ATTR_STATUS,
                  WIN_TITLE, " Results ", WIN_END);
    window_show(status);
    Menu* bar = make_menus();
    const int16_t closed_by = bar != nullptr ? menu_exec(bar) : 0;
    menu_free(bar);
    window_close(status);
    screen_close();
    printf("menu demo: the menus closed with 0x%04X, last fruit %s\n", uint16_t(closed_by), FRUITS[fruit]);
    return 0;
}
