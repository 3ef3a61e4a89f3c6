// Screen take-over and release.
#include "textwin/screen.h"

#include <stdlib.h>

#include "textwin/bios_video.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"

namespace {

struct DialogColours {
    int16_t alert, notify, message, prompt;
};

// A monochrome adapter has only normal and reverse video; every box there is reverse.
constexpr DialogColours DIALOG_COLOURS_MONO = {0x70, 0x70, 0x70, 0x70};
constexpr DialogColours DIALOG_COLOURS_COLOUR = {0x47, 0x20, 0x20, 0x67};

constexpr int16_t CURSOR_PARKED = 255;

uint8_t high(uint16_t value) { return pc::Regs::hi(value); }
uint8_t low(uint16_t value) { return pc::Regs::lo(value); }

void set_dialog_colours(const DialogColours& colours) {
    alert_attr = colours.alert;
    notify_attr = colours.notify;
    message_attr = colours.message;
    prompt_attr = colours.prompt;
}

void free_list_ends() {
    free(window_list_head);
    free(window_list_tail);
    window_list_head = nullptr;
    window_list_tail = nullptr;
    current_node = nullptr;
    current_window = nullptr;
}

}  // namespace

pc::FarPtr saved_screen = {0, 0};
uint16_t saved_cursor_pos = 0;
uint16_t saved_cursor_shape = 0;
WindowNode* window_list_head = nullptr;
WindowNode* window_list_tail = nullptr;
WindowNode* current_node = nullptr;
Window* current_window = nullptr;
int16_t alert_attr = DIALOG_COLOURS_COLOUR.alert;
int16_t notify_attr = DIALOG_COLOURS_COLOUR.notify;
int16_t message_attr = DIALOG_COLOURS_COLOUR.message;
int16_t prompt_attr = DIALOG_COLOURS_COLOUR.prompt;

void screen_open(int16_t clear, int16_t fill_attr, int16_t save) {
    // A second take-over would lose the first one's list, windows and saved screen.
    if (window_list_head != nullptr) return;
    vid_query_mode();
    set_dialog_colours(vid_is_colour() ? DIALOG_COLOURS_COLOUR : DIALOG_COLOURS_MONO);
    saved_screen = pc::far_ptr(0, 0);

    window_list_head = static_cast<WindowNode*>(calloc(1, sizeof(WindowNode)));
    window_list_tail = static_cast<WindowNode*>(calloc(1, sizeof(WindowNode)));
    if (window_list_head == nullptr || window_list_tail == nullptr) {
        free_list_ends();
        return;
    }
    window_list_head->next = window_list_tail;
    window_list_tail->prev = window_list_head;
    current_node = window_list_tail;
    current_window = nullptr;

    saved_cursor_pos = vid_get_cursor_pos();
    saved_cursor_shape = vid_get_cursor_shape();
    // Saved before the blanking, so that the block holds the screen as the user left it.
    if (save != 0) saved_screen = screen_save(0, 0, VID_ROWS, VID_COLUMNS);
    if (clear != 0)
        vid_scroll(VID_SCROLL_UP, VID_ROWS, fill_attr, 0, 0, VID_ROWS - 1, VID_COLUMNS - 1);
    cursor_default();
}

void screen_close() {
    if (window_list_head == nullptr) return;
    window_close_all();
    free_list_ends();
    if (!pc::is_null(saved_screen)) {
        screen_restore(saved_screen, 0, 0, VID_ROWS, VID_COLUMNS);
        saved_screen = pc::far_ptr(0, 0);
    }
    // Visible 1 adds no flag: the BIOS gets back the start line it reported, so a cursor
    // that was hidden stays hidden.
    vid_set_cursor_shape(high(saved_cursor_shape), low(saved_cursor_shape), 1);
    vid_set_cursor_pos(high(saved_cursor_pos), low(saved_cursor_pos));
}

void cursor_default() { vid_set_cursor_shape(CURSOR_DEFAULT_START, CURSOR_DEFAULT_END, 1); }

void cursor_park() { vid_set_cursor_pos(CURSOR_PARKED, CURSOR_PARKED); }
