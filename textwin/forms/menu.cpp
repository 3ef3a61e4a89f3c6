// Menu bars, pull-down menus and the key loop of a menu tree.
#include "textwin/forms/menu.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/box_place.h"
#include "textwin/forms/keys.h"
#include "textwin/screen.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"

namespace {

constexpr int16_t MENU_ATTR_DEFAULT = 0x07;
constexpr int16_t MENU_HILITE_DEFAULT = 0x70;
constexpr int8_t MENU_NO_SHADOW = -1;
// A disabled item keeps the menu's background with black letters.
constexpr int16_t MENU_DISABLED_MASK = 0xF0;
// Bar items start two columns in and are two columns apart; a pull-down's start two
// columns in, one row each.
constexpr int16_t MENU_ITEM_INDENT = 2;
constexpr int16_t MENU_ITEM_GAP = 2;
constexpr int16_t MENU_BAR_HEIGHT = 3;
constexpr int16_t MENU_FRAME_ROWS = 2;
constexpr int16_t MENU_FRAME_COLS = 4;  // frame and a blank each side
// Room saved under a menu for its shadow: a row below, two columns right.
constexpr int16_t MENU_SHADOW_ROWS = 1;
constexpr int16_t MENU_SHADOW_COLS = 2;

struct NumberTag {
    int16_t tag;
    int16_t Menu::*field;
};
constexpr NumberTag NUMBER_TAGS[] = {
    {MNU_TOP, &Menu::top},           {MNU_LEFT, &Menu::left},
    {MNU_HEIGHT, &Menu::height},     {MNU_WIDTH, &Menu::width},
    {MNU_USER, &Menu::user_word},    {MNU_ATTR, &Menu::attr},
    {MNU_BORDER_ATTR, &Menu::border_attr}, {MNU_HILITE_ATTR, &Menu::hilite_attr},
};

struct TextTag {
    int16_t tag;
    const char* Menu::*field;
};
constexpr TextTag TEXT_TAGS[] = {
    {MNU_BORDER, &Menu::border},
    {MNU_RIGHT_TITLE, &Menu::right_title},
    {MNU_LEFT_TITLE, &Menu::left_title},
};

// What the item strings of MNU_ITEMS and the tags around them say about the menu's shape.
struct MenuShape {
    int16_t given;         // strings, empty ones included
    int16_t total_length;  // of the non-empty ones
    int16_t longest;
    uint8_t positioned;    // MNU_TOP or MNU_LEFT given
    int16_t parent_item;   // linked to this item of the parent; -1 none
};

// The strings go into the items once they exist (the second reading of the tags); the first
// reading only measures them.
void read_items(Menu* menu, MenuShape& shape, va_list& args) {
    shape.given = 0;
    shape.total_length = 0;
    shape.longest = 0;
    int16_t item = 0;
    int16_t bar_col = MENU_ITEM_INDENT;
    while (const char* text = va_arg(args, const char*)) {
        if (shape.given == MENU_MAX_ITEMS) continue;
        const int16_t length = int16_t(strlen(text));
        if (length > 0) {
            if (menu->items != nullptr) {
                ListItem& entry = menu->items[item];
                entry.text = const_cast<char*>(text);  // menus never write their texts
                entry.state = 1;
                entry.col = menu->horizontal ? bar_col : MENU_ITEM_INDENT;
                entry.row = menu->horizontal ? 1 : int16_t(shape.given + 1);
            }
            ++item;
            shape.total_length = int16_t(shape.total_length + length);
            if (length > shape.longest) shape.longest = length;
            // Bar items follow one another, each two columns after the one before; an empty
            // string is no item and takes no column (its room counts in the width only).
            bar_col = int16_t(bar_col + length + MENU_ITEM_GAP);
        }
        ++shape.given;
    }
    menu->item_count = item;
}

void read_actions(Menu* menu, va_list& args) {
    for (int16_t index; (index = int16_t(va_arg(args, int))) >= 0;) {
        const MenuAction action = va_arg(args, MenuAction);
        if (menu->item_actions != nullptr && index < menu->item_count) menu->item_actions[index] = action;
    }
}

void read_hotkeys(Menu* menu, va_list& args) {
    int16_t count = 0;
    for (uint16_t key; (key = uint16_t(va_arg(args, int))) != 0;) {
        const MenuAction action = va_arg(args, MenuAction);
        if (count == MENU_MAX_HOTKEYS) continue;
        menu->hotkeys[count] = key;
        menu->hotkey_actions[count] = action;
        ++count;
    }
    if (count < MENU_MAX_HOTKEYS) menu->hotkeys[count] = 0;
}

void link_to_parent(Menu* menu, MenuShape& shape, int16_t index) {
    Menu* parent = menu->parent;
    if (parent == nullptr || parent->submenus == nullptr) return;
    if (index < 0 || index >= parent->item_count) index = 0;
    parent->submenus[index] = menu;
    shape.parent_item = index;
}

// Values travel promoted: 16-bit numbers as int. Read twice: once to measure the items, once
// more to fill them and the actions into the arrays made in between.
void read_tags(Menu* menu, MenuShape& shape, va_list& args) {
    for (;;) {
        const int16_t tag = int16_t(va_arg(args, int));
        if (tag == MNU_END) return;
        bool number_found = false;
        for (const NumberTag& entry : NUMBER_TAGS)
            if (entry.tag == tag) {
                menu->*(entry.field) = int16_t(va_arg(args, int));
                number_found = true;
            }
        if (number_found) {
            if (tag == MNU_TOP || tag == MNU_LEFT) shape.positioned = 1;
            continue;
        }
        bool text_found = false;
        for (const TextTag& entry : TEXT_TAGS)
            if (entry.tag == tag) {
                menu->*(entry.field) = va_arg(args, const char*);
                text_found = true;
            }
        if (text_found) continue;
        switch (tag) {
        case MNU_SHADOW: menu->shadow_attr = int8_t(va_arg(args, int)); break;
        case MNU_BAR: menu->horizontal = va_arg(args, int) == 1 ? 1 : 0; break;
        case MNU_ITEMS: read_items(menu, shape, args); break;
        case MNU_ACTIONS: read_actions(menu, args); break;
        case MNU_HOTKEYS: read_hotkeys(menu, args); break;
        case MNU_PARENT_ITEM: link_to_parent(menu, shape, int16_t(va_arg(args, int))); break;
        default: break;  // no value
        }
    }
}

void free_menu(Menu* menu) {
    free(menu->items);
    free(menu->item_actions);
    free(menu->submenus);
    free(menu);
}

bool item_in_range(const Menu* menu, int16_t index) { return index >= 0 && index < menu->item_count; }

int16_t item_attr(const Menu* menu, const ListItem& item) {
    return item.state != 0 ? menu->attr : int16_t(menu->attr & MENU_DISABLED_MASK);
}

// The cells of an item's text that lie inside the frame: the screen row, the first column
// and the offset of its character in the text, and how many; none for an item on no row of
// the interior. A menu cut to the screen cuts its items with it.
struct ItemCells {
    int16_t row, col, offset, count;
};
ItemCells item_cells(const Menu* menu, const ListItem& item) {
    ItemCells cells = {int16_t(menu->top + item.row), 0, 0, 0};
    if (item.row < 1 || item.row > menu->height - 2) return cells;
    const int start = menu->left + item.col;
    const int first = start > menu->left ? start : menu->left + 1;
    const int end_of_text = start + int(strlen(item.text));
    const int end_of_interior = menu->left + menu->width - 1;
    const int end = end_of_text < end_of_interior ? end_of_text : end_of_interior;
    if (first >= end) return cells;
    cells.col = int16_t(first);
    cells.offset = int16_t(first - start);
    cells.count = int16_t(end - first);
    return cells;
}

void paint_item(const Menu* menu, int16_t index, int16_t attr) {
    const ItemCells cells = item_cells(menu, menu->items[index]);
    vid_set_attrs(cells.row, cells.col, cells.count, attr);
}

void draw_item(const Menu* menu, const ListItem& item) {
    const ItemCells cells = item_cells(menu, item);
    for (int16_t i = 0; i < cells.count; ++i)
        vid_put_cell(cells.row, int16_t(cells.col + i), static_cast<uint8_t>(item.text[cells.offset + i]),
                     item_attr(menu, item));
}

bool parent_is_bar(const Menu* menu) { return menu->parent != nullptr && menu->parent->horizontal != 0; }

int16_t wrap(int16_t index, int16_t count) {
    if (index < 0) return int16_t(count - 1);
    if (index >= count) return 0;
    return index;
}

// The result of the hot keys matching `key`: the last action's, 0 when none matched.
uint16_t run_hotkeys(Menu* menu, uint16_t key) {
    uint16_t result = 0;
    for (int16_t i = 0; i < MENU_MAX_HOTKEYS && menu->hotkeys[i] != 0; ++i)
        if (menu->hotkeys[i] == key && menu->hotkey_actions[i] != nullptr)
            result = uint16_t(menu->hotkey_actions[i](menu));
    return result;
}

}  // namespace

void menu_free(Menu* menu) {
    if (menu == nullptr) return;
    for (int16_t i = 0; i < menu->item_count; ++i)
        if (menu->submenus[i] != nullptr && menu->submenus[i]->parent == menu) {
            menu->submenus[i]->parent = nullptr;  // so that it does not unlink itself from us
            menu_free(menu->submenus[i]);
        }
    if (Menu* parent = menu->parent)
        for (int16_t i = 0; i < parent->item_count; ++i)
            if (parent->submenus[i] == menu) parent->submenus[i] = nullptr;
    free_menu(menu);
}

Menu* menu_create(Menu* parent, ...) {
    Menu* menu = static_cast<Menu*>(calloc(1, sizeof(Menu)));
    if (menu == nullptr) return nullptr;
    menu->border = BORDER_SINGLE;
    menu->attr = MENU_ATTR_DEFAULT;
    menu->border_attr = MENU_ATTR_DEFAULT;
    menu->hilite_attr = MENU_HILITE_DEFAULT;
    menu->shadow_attr = MENU_NO_SHADOW;
    menu->level_mark = MENU_SUB_LEVEL;
    menu->parent = parent;

    MenuShape shape = {0, 0, 0, 0, -1};
    va_list args;
    va_start(args, parent);
    read_tags(menu, shape, args);
    va_end(args);

    if (menu->item_count > 0) {
        const size_t count = size_t(menu->item_count);
        menu->items = static_cast<ListItem*>(calloc(count, sizeof(ListItem)));
        menu->item_actions = static_cast<MenuAction*>(calloc(count, sizeof(MenuAction)));
        menu->submenus = static_cast<Menu**>(calloc(count, sizeof(Menu*)));
        if (menu->items == nullptr || menu->item_actions == nullptr || menu->submenus == nullptr) {
            if (shape.parent_item >= 0) parent->submenus[shape.parent_item] = nullptr;
            free_menu(menu);
            return nullptr;
        }
        va_start(args, parent);
        read_tags(menu, shape, args);
        va_end(args);
    }

    if (!shape.positioned && shape.parent_item >= 0) {
        const ListItem& opener = parent->items[shape.parent_item];
        menu->top = int16_t(parent->top + opener.row + 1);
        menu->left = int16_t(parent->left + opener.col);
    }
    if (menu->height < 1)
        menu->height = menu->horizontal ? MENU_BAR_HEIGHT : int16_t(shape.given + MENU_FRAME_ROWS);
    if (menu->width < 1)
        menu->width = menu->horizontal ? int16_t(MENU_ITEM_GAP * shape.given + shape.total_length + MENU_FRAME_COLS)
                                       : int16_t(shape.longest + MENU_FRAME_COLS);
    return menu;
}

void menu_set(Menu* menu, ...) {
    if (menu == nullptr) return;
    va_list args;
    va_start(args, menu);
    for (;;) {
        const int16_t tag = int16_t(va_arg(args, int));
        if (tag == MNU_END) break;
        if (tag != MNU_ENABLE && tag != MNU_DISABLE && tag != MNU_CURRENT) continue;
        const int16_t index = int16_t(va_arg(args, int));
        if (!item_in_range(menu, index)) continue;
        if (tag == MNU_CURRENT)
            menu->current = index;
        else
            menu->items[index].state = tag == MNU_ENABLE ? 1 : 0;
    }
    va_end(args);
}

void menu_draw(Menu* menu) {
    if (menu == nullptr) return;
    // Wherever the caller or its parent put it, the menu goes on the screen, frame and
    // shadow; the rest of its life (highlight, hide) follows the record.
    const BoxPlace place = box_on_screen(menu->top, menu->left, menu->height, menu->width, menu->shadow_attr >= 0);
    menu->top = place.top;
    menu->left = place.left;
    menu->height = place.height;
    menu->width = place.width;
    menu->saved_under = screen_save(menu->top, menu->left, int16_t(menu->height + MENU_SHADOW_ROWS),
                                    int16_t(menu->width + MENU_SHADOW_COLS));
    vid_fill_blanks(int16_t(menu->top + 1), int16_t(menu->left + 1), int16_t(menu->height - 2),
                    int16_t(menu->width - 2), menu->attr);
    draw_frame(menu->top, menu->left, menu->height, menu->width, menu->border_attr, menu->border);
    draw_shadow(menu->top, menu->left, menu->height, menu->width, menu->shadow_attr);
    const int16_t title_room = int16_t(menu->width - 2);
    if (menu->left_title != nullptr && int16_t(strlen(menu->left_title)) < title_room)
        vid_put_string(menu->top, int16_t(menu->left + 2), menu->left_title, menu->attr);
    if (menu->right_title != nullptr && int16_t(strlen(menu->right_title)) < title_room)
        vid_put_string(menu->top, int16_t(menu->left + menu->width - int16_t(strlen(menu->right_title)) - 2),
                       menu->right_title, menu->attr);
    for (int16_t i = 0; i < menu->item_count; ++i) draw_item(menu, menu->items[i]);
    if (item_in_range(menu, menu->current)) paint_item(menu, menu->current, menu->hilite_attr);
}

void menu_hide(Menu* menu) {
    if (menu == nullptr || pc::is_null(menu->saved_under)) return;
    screen_restore(menu->saved_under, menu->top, menu->left, int16_t(menu->height + MENU_SHADOW_ROWS),
                   int16_t(menu->width + MENU_SHADOW_COLS));
    menu->saved_under = pc::far_ptr(0, 0);
}

void menu_paint_current(Menu* menu, int16_t normal) {
    if (menu == nullptr || !item_in_range(menu, menu->current)) return;
    // An item the highlight leaves takes the menu's attribute, disabled or not: the dimmed
    // one (black letters on the menu's background) is black on black with the default
    // attribute, and an item the user has just visited must not vanish.
    paint_item(menu, menu->current, normal != 0 ? menu->attr : menu->hilite_attr);
}

int16_t menu_run(Menu* menu) {
    if (menu == nullptr || menu->item_count < 1) return 0;
    menu_draw(menu);
    int16_t k = menu->current;
    for (;;) {
        menu->current = item_in_range(menu, k) ? k : 0;
        k = menu->current;
        menu_paint_current(menu, 0);
        // A bar whose sub-menu was open opens the newly selected item's one.
        uint16_t pending = (menu->horizontal && menu->open) ? KEY_ENTER : 0;
        bool fresh = false;
        bool close = false;
        bool move = false;
        uint16_t key = 0;
        while (!close && !move) {
            if (pending == 0) {
                pending = get_key();
                fresh = true;
            }
            key = pending;
            pending = 0;
            switch (key) {
            case MENU_KEY_CLOSE_TREE:
            case MENU_KEY_ALT_X: close = true; break;
            case KEY_ENTER:
            case KEY_CTRL_J:
                if (Menu* sub = menu->submenus[k]) {
                    menu->open = 1;
                    pending = uint16_t(menu_run(sub));
                    if (pending == KEY_ESC) menu->open = 0;
                } else if (menu->item_actions[k] != nullptr && fresh) {
                    pending = uint16_t(menu->item_actions[k](menu));
                }
                fresh = false;
                break;
            case KEY_ESC:
                // Esc closes the menu it was typed in, never the top one; an Esc coming
                // back from a sub-menu has done its work there.
                if (menu->level_mark != MENU_TOP_LEVEL && fresh) close = true;
                break;
            case KEY_HOME: k = 0; move = true; break;
            case KEY_END: k = int16_t(menu->item_count - 1); move = true; break;
            case KEY_UP:
            case KEY_DOWN:
                if (!menu->horizontal) {
                    k = wrap(int16_t(k + (key == KEY_UP ? -1 : 1)), menu->item_count);
                    move = true;
                } else if (key == KEY_DOWN && menu->submenus[k] != nullptr && !menu->open) {
                    pending = KEY_ENTER;
                }
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                if (menu->horizontal) {
                    k = wrap(int16_t(k + (key == KEY_LEFT ? -1 : 1)), menu->item_count);
                    move = true;
                } else if (parent_is_bar(menu)) {
                    close = true;  // the key goes back to the bar, which moves and reopens
                } else {
                    move = true;
                }
                break;
            default: pending = run_hotkeys(menu, key); break;
            }
        }
        menu_paint_current(menu, 1);
        if (close) {
            menu_hide(menu);
            return int16_t(key);
        }
    }
}

int16_t menu_exec(Menu* menu) {
    if (menu == nullptr) return 0;
    menu->level_mark = MENU_TOP_LEVEL;
    const uint16_t cursor = vid_get_cursor_pos();
    cursor_park();
    const int16_t result = menu_run(menu);
    cursor_default();
    vid_set_cursor_pos(pc::Regs::hi(cursor), pc::Regs::lo(cursor));
    return result;
}
