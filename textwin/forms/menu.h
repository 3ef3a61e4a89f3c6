// Menu bars and pull-down menus linked into a tree: the Menu record and its tag list,
// drawing and hiding one menu, and the key loop that runs a tree with its actions,
// sub-menus and hot keys.
#pragma once

#include <stdint.h>

#include "pc/pc.h"
#include "textwin/forms/field.h"

struct Menu;

// Called with the menu whose item or hot key fired; the key code it returns is handled as
// if it had been typed, 0 meaning nothing more to do.
using MenuAction = int16_t (*)(Menu* menu);

constexpr int16_t MENU_MAX_ITEMS = 100;    // strings of MNU_ITEMS that count
constexpr int16_t MENU_MAX_HOTKEYS = 100;
constexpr int16_t MENU_TOP_LEVEL = 0x7FFF;  // level_mark of the menu menu_exec runs
constexpr int16_t MENU_SUB_LEVEL = 0x7F01;
// Key codes that close every menu of the tree, typed or returned by an action.
constexpr uint16_t MENU_KEY_CLOSE_TREE = 0xFFFF;  // -1
constexpr uint16_t MENU_KEY_ALT_X = 0x2D00;

// Rows and columns are absolute screen positions; an item's col and row are relative to the
// menu's left and top.
struct Menu {
    int16_t top, left;      // of the frame
    int16_t height, width;  // frame included
    int16_t user_word;      // the caller's; nothing reads it
    int16_t border_attr;
    int16_t attr;           // interior, items and titles
    int16_t hilite_attr;
    int16_t item_count;     // non-empty item strings
    int16_t current;
    int16_t level_mark;     // MENU_TOP_LEVEL or MENU_SUB_LEVEL
    uint16_t hotkeys[MENU_MAX_HOTKEYS];  // ends at the first 0
    MenuAction* item_actions;            // item_count entries, null = none
    MenuAction hotkey_actions[MENU_MAX_HOTKEYS];
    ListItem* items;        // state 1 enabled, 0 shown disabled
    const char* right_title;
    const char* left_title;
    pc::FarPtr saved_under;  // by menu_draw, with the shadow's margin
    const char* border;      // as a window's
    uint8_t horizontal;      // 1 menu bar, 0 pull-down
    uint8_t open;            // a bar's: a sub-menu opened from it is open
    int8_t shadow_attr;      // negative: no shadow
    Menu* parent;
    Menu** submenus;         // item_count entries, null = none
};

// ---- tags: each followed by its value unless said; the list ends with tag 0 --------------
constexpr int16_t MNU_END = 0;
constexpr int16_t MNU_TOP = 0x7201;          // with MNU_LEFT: fixes the position
constexpr int16_t MNU_LEFT = 0x7202;
constexpr int16_t MNU_HEIGHT = 0x7203;
constexpr int16_t MNU_WIDTH = 0x7204;
constexpr int16_t MNU_USER = 0x7205;
constexpr int16_t MNU_ATTR = 0x7206;
constexpr int16_t MNU_BORDER = 0x7207;       // string
constexpr int16_t MNU_BORDER_ATTR = 0x7208;
constexpr int16_t MNU_HILITE_ATTR = 0x7209;
constexpr int16_t MNU_SHADOW = 0x720A;       // low byte
constexpr int16_t MNU_ITEMS = 0x720B;        // strings ended by a null pointer; empty ones leave room
constexpr int16_t MNU_ENABLE = 0x720C;       // menu_set: item index; menu_create: no value
constexpr int16_t MNU_DISABLE = 0x720D;      // as MNU_ENABLE
constexpr int16_t MNU_ACTIONS = 0x720E;      // pairs index, MenuAction; ended by a negative index
constexpr int16_t MNU_CURRENT = 0x7210;      // menu_set: item index; menu_create: no value
constexpr int16_t MNU_BAR = 0x7211;          // 1 a bar; any other value a pull-down
constexpr int16_t MNU_PARENT_ITEM = 0x7212;  // parent's item that opens this menu
constexpr int16_t MNU_RIGHT_TITLE = 0x7216;  // string
constexpr int16_t MNU_LEFT_TITLE = 0x7218;   // string
constexpr int16_t MNU_HOTKEYS = 0x7220;      // pairs key code, MenuAction; ended by key 0

// A zero-filled menu from the tag list after `parent` (null for a top menu). Unpositioned
// menus linked to a parent's item open one row below it; sizes not given fit the items.
// Null, nothing kept, when memory runs out. Menus stay until menu_free.
Menu* menu_create(Menu* parent, ...);
// Frees a menu with the sub-menus linked below it and its arrays, and unlinks it from its
// parent. The caller frees the top of a tree when it is done with it.
void menu_free(Menu* menu);
// MNU_ENABLE, MNU_DISABLE and MNU_CURRENT; every other tag takes no value. Nothing is
// redrawn. A null menu, or an index outside the items, is ignored.
void menu_set(Menu* menu, ...);
// Runs a top menu with the cursor off the screen; the cursor gets the default shape and
// its position back afterwards. The key code that closed the tree; 0 for a null menu.
int16_t menu_exec(Menu* menu);
// Shows the menu, runs its key loop, hides it; the key code that closed it. 0 at once for a
// menu without items (or a null one).
int16_t menu_run(Menu* menu);
// Saves the screen under it first; null ignored. A menu that would reach off the screen is
// first moved and cut to lie on it, frame and shadow (its record takes the new place), and
// item texts are cut to its interior.
void menu_draw(Menu* menu);
void menu_hide(Menu* menu);  // puts that back; null, or a menu not drawn, ignored
// The current item's cells: in the menu's attribute (a disabled item too) when `normal` is
// non-zero, else highlighted.
void menu_paint_current(Menu* menu, int16_t normal);
