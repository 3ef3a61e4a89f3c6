// Windows and tag lists, and the window list.
#include "textwin/window.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "textwin/bios_video.h"
#include "textwin/screen_save.h"

namespace {

constexpr int16_t WINDOW_ATTR_DEFAULT = 7;
constexpr int16_t ATTR_UNSET = -1;

struct NumberTag {
    int16_t tag;
    int16_t Window::*field;
};

struct TextTag {
    int16_t tag;
    const char* Window::*field;
};

constexpr NumberTag NUMBER_TAGS[] = {
    {WIN_TOP, &Window::top},
    {WIN_LEFT, &Window::left},
    {WIN_HEIGHT, &Window::height},
    {WIN_WIDTH, &Window::width},
    {WIN_ATTR, &Window::attr},
    {WIN_BORDER_ATTR, &Window::border_attr},
    {WIN_SHADOW, &Window::shadow_attr},
    {WIN_TITLE_ATTR, &Window::title_attr},
};

constexpr TextTag TEXT_TAGS[] = {
    {WIN_BORDER, &Window::border},
    {WIN_TITLE, &Window::title},
};

const NumberTag* number_tag(int16_t tag) {
    for (const NumberTag& entry : NUMBER_TAGS)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

const TextTag* text_tag(int16_t tag) {
    for (const TextTag& entry : TEXT_TAGS)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

// Values travel promoted: 16-bit numbers as int, strings as pointers.
void read_tags(Window* window, va_list args) {
    for (;;) {
        const int16_t tag = static_cast<int16_t>(va_arg(args, int));
        if (tag == WIN_END) return;
        if (const NumberTag* entry = number_tag(tag))
            window->*(entry->field) = static_cast<int16_t>(va_arg(args, int));
        else if (const TextTag* entry = text_tag(tag))
            window->*(entry->field) = va_arg(args, const char*);
    }
}

void derive_interior(Window* window) {
    int16_t frame_rows = 0;
    int16_t frame_cols = 0;
    if (window->border != nullptr) {
        frame_rows = 1;
        frame_cols = strlen(window->border) == BORDER_WIDE_BYTES ? 2 : 1;
    }
    window->inner_left = static_cast<int16_t>(window->left + frame_cols);
    window->inner_top = static_cast<int16_t>(window->top + frame_rows);
    window->inner_right = static_cast<int16_t>(window->left + window->width - 1 - frame_cols);
    window->inner_bottom = static_cast<int16_t>(window->top + window->height - 1 - frame_rows);
    window->cursor_col = window->inner_left;
    window->cursor_row = window->inner_top;
    window->cursor_cell = vid_cell_address(window->cursor_row, window->cursor_col);
}

}  // namespace

int16_t (*window_fields_show)(Window* window) = nullptr;
void (*window_fields_detach)(Window* window) = nullptr;

Window* window_create(Window** out, ...) {
    if (window_list_head == nullptr) return nullptr;
    Window* window = static_cast<Window*>(calloc(1, sizeof(Window)));
    if (window == nullptr) return nullptr;
    window->attr = WINDOW_ATTR_DEFAULT;
    window->border_attr = ATTR_UNSET;
    window->title_attr = ATTR_UNSET;
    window->shadow_attr = ATTR_UNSET;
    window->border = BORDER_SINGLE;

    va_list args;
    va_start(args, out);
    read_tags(window, args);
    va_end(args);

    if (window->title_attr == ATTR_UNSET) window->title_attr = window->attr;
    if (window->border_attr == ATTR_UNSET) window->border_attr = window->attr;
    derive_interior(window);

    WindowNode* node = window_list_insert(window, window_list_tail);
    if (node == nullptr) {
        free(window);
        return nullptr;
    }
    window_list_select(node);
    *out = window;
    return window;
}

namespace {

// Puts back the screen under the window and frees it. Its fields stay for the caller to
// read (they are released with field_release); only their link to the window goes.
void dispose(Window* window) {
    window_hide(window);
    if (window_fields_detach != nullptr) window_fields_detach(window);
    free(window);
}

}  // namespace

void window_close(Window* window) {
    if (window == nullptr) return;
    if (WindowNode* node = window_list_find(window)) window_list_remove(node);
    dispose(window);
}

void window_close_all() {
    if (window_list_tail == nullptr) return;
    WindowNode* node = window_list_tail->prev;
    while (node != nullptr && node != window_list_head) {
        WindowNode* const before = node->prev;
        Window* const window = node->window;
        window_list_remove(node);
        dispose(window);
        node = before;
    }
}

int16_t window_hide(Window* window) {
    if (window == nullptr) return -1;
    // A window never shown, or already hidden, has nothing to put back; its block must not
    // be freed twice.
    if (pc::is_null(window->saved_under)) return 0;
    screen_restore(window->saved_under, window->top, window->left,
                   static_cast<int16_t>(window->height + 1), static_cast<int16_t>(window->width + 2));
    window->saved_under = pc::far_ptr(0, 0);
    return 0;
}

void window_set_attr(Window* window, int16_t attr) {
    if (window != nullptr) window->attr = attr;
}

void current_window_set_attr(int16_t attr) { window_set_attr(current_window, attr); }

WindowNode* window_list_insert(Window* window, WindowNode* anchor) {
    // A node that cannot be linked could never be found or removed again.
    if (anchor == nullptr || anchor->prev == nullptr) return nullptr;
    WindowNode* node = static_cast<WindowNode*>(calloc(1, sizeof(WindowNode)));
    if (node == nullptr) return nullptr;
    node->window = window;
    node->next = anchor;
    node->prev = anchor->prev;
    anchor->prev->next = node;
    anchor->prev = node;
    return node;
}

void window_list_remove(WindowNode* node) {
    if (node == nullptr || node->prev == nullptr || node->next == nullptr) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    const bool was_current =
        node == current_node || (node->window != nullptr && node->window == current_window);
    if (was_current) {
        // A box closed over the program's windows hands the output back to the window that
        // was current before it: for the newest window, the one before it.
        if (node->next->window != nullptr) {
            window_list_select(node->next);
        } else if (node->prev->window != nullptr) {
            window_list_select(node->prev);
        } else {
            current_node = node->next;
            current_window = nullptr;
        }
    }
    free(node);
}

WindowNode* window_list_find(Window* window) {
    if (window == nullptr || window_list_tail == nullptr) return nullptr;
    for (WindowNode* node = window_list_tail->prev; node != nullptr; node = node->prev)
        if (node->window == window) return node;
    return nullptr;
}

void window_list_select(WindowNode* node) {
    if (node == nullptr) return;
    current_node = node;
    if (node->window != nullptr) current_window = node->window;
}
