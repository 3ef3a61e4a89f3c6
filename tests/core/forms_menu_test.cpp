// Menu bars and pull-down menus against the simulated PC: their layout from the tag list,
// and the key loop of a tree with sub-menus, actions and hot keys, screen by screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/forms_test_pc.h"
#include "tests/support/table.h"
#include "textwin/forms/keys.h"
#include "textwin/forms/menu.h"

namespace {

using forms_test::Pc;
using forms_test::with_keys;

// Builds a menu from a tag list per case and checks item positions and outer size. Nothing is
// drawn: menu_create has already worked the layout out by the time it returns.
TEST(MenuCreate, LayoutOfBarsAndPullDowns) {
    struct Item {
        int16_t col, row;
    };
    struct Case {
        const char* name;
        // Value handed to MNU_BAR. The last case shows that 2 still gives a pull-down, so the test
        // in menu_create is for exactly 1.
        int bar;
        std::vector<const char*> strings;
        // Expected positions of the non-empty strings, counted from the menu's own top left
        // corner, where the frame takes row 0 and column 0.
        std::vector<Item> items;
        int16_t height, width;
    };
    // A pull-down is as wide as its longest string plus 4 and has a row per string plus 2 for the
    // frame: "Open", "", "Save" gives 4 + 4 = 8 by 3 + 2 = 5, with Save on row 3 because the empty
    // string keeps row 2. A bar sums length plus 2 per string, then adds 4: "File", "Edit" gives 6
    // + 6 + 4 = 16, and an empty string between them adds 2 to make 18.
    const Case cases[] = {
        {.name = "pull-down with an empty string",
         .bar = 0,
         .strings = {"Open", "", "Save"},
         .items = {{2, 1}, {2, 3}},
         .height = 5,
         .width = 8},
        {.name = "bar of two",
         .bar = 1,
         .strings = {"File", "Edit"},
         .items = {{2, 1}, {8, 1}},
         .height = 3,
         .width = 16},
        // Only items move the column on: an empty string is none, though its room counts in
        // the width.
        {.name = "bar with an empty string",
         .bar = 1,
         .strings = {"File", "", "Edit"},
         .items = {{2, 1}, {8, 1}},
         .height = 3,
         .width = 18},
        {.name = "bar led by an empty string",
         .bar = 1,
         .strings = {"", "File", "Edit"},
         .items = {{2, 1}, {8, 1}},
         .height = 3,
         .width = 18},
        {.name = "pull-down of unequal lengths",
         .bar = 0,
         .strings = {"a", "longer"},
         .items = {{2, 1}, {2, 2}},
         .height = 4,
         .width = 10},
        {.name = "bar value other than 1 is a pull-down",
         .bar = 2,
         .strings = {"File", "Edit"},
         .items = {{2, 1}, {2, 2}},
         .height = 4,
         .width = 8},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        std::vector<const char*> strings = c.strings;
        // The variadic call below has a fixed number of arguments, so shorter lists are filled up
        // with nulls. The null ends the item list, so a case may have at most three strings.
        strings.resize(4, nullptr);
        Menu* m = menu_create(nullptr, MNU_BAR, c.bar, MNU_ITEMS, strings[0], strings[1], strings[2], strings[3], MNU_END);
        ASSERT_NE(m, nullptr);
        // An assertion rather than an expectation, because the loop below indexes the menu's items
        // by the expected count.
        ASSERT_EQ(m->item_count, int16_t(c.items.size()));
        for (size_t i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(m->items[i].col, c.items[i].col);
            EXPECT_EQ(m->items[i].row, c.items[i].row);
            // State 1 is enabled; MNU_DISABLE sets it to 0.
            EXPECT_EQ(m->items[i].state, 1);
        }
        EXPECT_EQ(m->height, c.height);
        EXPECT_EQ(m->width, c.width);
        EXPECT_EQ(m->level_mark, MENU_SUB_LEVEL);
        menu_free(m);
    });
}

// Stands in the tag lists as a pointer to compare with; the test below does not run a menu that
// holds it.
int16_t no_action(Menu*) { return 0; }

TEST(MenuCreate, TagsAndTheLinkToTheParentItem) {
    // Lists inside the tags have their own end marks: a null for the items, key 0 for the hot
    // keys, index -1 for the actions. MNU_ENABLE stands here without an item index, unlike in the
    // menu_set calls below, and the hot keys are still expected to be read right after it.
    Menu* bar = menu_create(nullptr, MNU_TOP, 3, MNU_LEFT, 5, MNU_BAR, 1, MNU_ITEMS, "File", "Edit", nullptr,
                            MNU_ENABLE, MNU_HOTKEYS, 0x3B00, no_action, 0x3C00, no_action, 0, MNU_SHADOW, 0x108, MNU_END);
    ASSERT_NE(bar, nullptr);
    // 0x108 is wider than an attribute byte, so 0x108 & 0xFF = 8 remains.
    EXPECT_EQ(bar->shadow_attr, 8) << "the low byte";
    EXPECT_EQ(bar->hotkeys[0], 0x3B00);
    EXPECT_EQ(bar->hotkeys[1], 0x3C00);
    // The closing 0 is found in the array too, after the two keys.
    EXPECT_EQ(bar->hotkeys[2], 0);
    EXPECT_EQ(bar->hotkey_actions[1], no_action);

    // Linked to the bar's second item: one row below it, at its column.
    Menu* sub = menu_create(bar, MNU_ITEMS, "Cut", nullptr, MNU_PARENT_ITEM, 1,
                            MNU_ACTIONS, 0, no_action, 5, no_action, 100, no_action, -1, MNU_END);
    // The action list also names items 5 and 100, though this menu has a single item. Creation has
    // to get past them to the closing -1.
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(bar->submenus[1], sub);
    EXPECT_EQ(sub->parent, bar);
    // Bar top 3, plus the item's row 1, plus one row below it: 5.
    EXPECT_EQ(sub->top, 3 + 1 + 1);
    // Bar left 5 plus the column of "Edit", 8: 13. The item's column is relative to the bar, the
    // sub-menu's left is a screen column.
    EXPECT_EQ(sub->left, 5 + 8);
    EXPECT_EQ(sub->item_actions[0], no_action) << "listed before or after the items alike";

    // Gives MNU_TOP but no MNU_LEFT: a single coordinate is enough to switch off placement under
    // the parent item, for the column as well.
    Menu* fixed = menu_create(bar, MNU_PARENT_ITEM, 9, MNU_TOP, 20, MNU_ITEMS, "x", nullptr, MNU_END);
    EXPECT_EQ(bar->submenus[0], fixed) << "an index outside the parent's items becomes 0";
    EXPECT_EQ(fixed->top, 20);
    EXPECT_EQ(fixed->left, 0) << "MNU_TOP fixes the position";

    // Index 7 lies past the single item, and the call has to go through it unharmed. Tags are
    // applied in order, and one call may repeat a tag.
    menu_set(sub, MNU_DISABLE, 0, MNU_CURRENT, 0, MNU_DISABLE, 7, MNU_END);
    EXPECT_EQ(sub->items[0].state, 0);
    menu_set(sub, MNU_ENABLE, 0, MNU_END);
    EXPECT_EQ(sub->items[0].state, 1);
    // There is nothing to assert: the check is that a null menu is accepted and the call returns.
    menu_set(nullptr, MNU_ENABLE, 0, MNU_END);

    Menu* empty = menu_create(nullptr, MNU_END);
    EXPECT_EQ(empty->item_count, 0);
    // This test sets up no simulated PC and types no keys, so running a menu without items has to
    // end by itself.
    EXPECT_EQ(menu_run(empty), 0);
    menu_free(empty);

    // Freed before the bar, so that the bar's slot for it can still be read on the next line.
    menu_free(sub);
    EXPECT_EQ(bar->submenus[1], nullptr) << "a freed sub-menu leaves its parent";
    menu_free(bar);
}

// A menu that would reach off the screen is moved and cut onto it when drawn, frame and
// shadow; its items are cut to its interior, and hiding it gives the screen back.
TEST(MenuDraw, MovedAndCutOntoTheScreen) {
    struct Case {
        const char* name;
        // Created while the table is built and freed at the end of its case, so a menu serves for
        // one case only.
        Menu* menu;
        int top, left, height, width;
        bool shadow;
    };
    // On 25 rows by 80 columns the shadow needs one more row and two more columns. The first menu
    // is 4 by 8, so its top becomes 25 - 4 - 1 = 20 and its left 80 - 8 - 2 = 70. The bar asks for
    // 100 columns, is cut to 80 and therefore has to start at column 0, while its top stays at 3.
    const Case cases[] = {
        {.name = "pull-down past the bottom right, shadowed",
         .menu = menu_create(nullptr, MNU_TOP, 22, MNU_LEFT, 75, MNU_SHADOW, 0x08, MNU_ITEMS, "Open", "Save", nullptr,
                             MNU_END),
         .top = 20,
         .left = 70,
         .height = 4,
         .width = 8,
         .shadow = true},
        {.name = "pull-down above and left",
         .menu = menu_create(nullptr, MNU_TOP, -6, MNU_LEFT, -9, MNU_ITEMS, "Open", nullptr, MNU_END),
         .top = 0,
         .left = 0,
         .height = 3,
         .width = 8,
         .shadow = false},
        {.name = "bar wider than the screen",
         .menu = menu_create(nullptr, MNU_TOP, 3, MNU_LEFT, 10, MNU_WIDTH, 100, MNU_BAR, 1, MNU_ITEMS, "File",
                     "an item that runs past the right edge of the screen and further on", nullptr, MNU_END),
         .top = 3,
         .left = 0,
         .height = 3,
         .width = 80,
         .shadow = false},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        // Known contents under the menu let the comparison after hiding notice any cell that was
        // not put back.
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        menu_draw(c.menu);
        // Drawing stores the corrected position and size in the menu itself, so these fields
        // differ from what the tags asked for.
        EXPECT_EQ(c.menu->top, c.top);
        EXPECT_EQ(c.menu->left, c.left);
        EXPECT_EQ(c.menu->height, c.height);
        EXPECT_EQ(c.menu->width, c.width);
        const int bottom = c.top + c.height - 1, right = c.left + c.width - 1;
        // The four corners of the single-line frame in the PC character set.
        EXPECT_EQ(pc.ch(c.top, c.left), 0xDA);
        EXPECT_EQ(pc.ch(c.top, right), 0xBF);
        EXPECT_EQ(pc.ch(bottom, c.left), 0xC0);
        EXPECT_EQ(pc.ch(bottom, right), 0xD9);
        // An item that is not cut to the interior would overwrite the right edge on its row.
        for (int row = c.top + 1; row < bottom; ++row) EXPECT_EQ(pc.ch(row, right), 0xB3) << "row " << row;
        if (c.shadow) {
            // The shadow lies one row down and two columns to the right. For the first case that
            // is row 24, columns 72 to 79, and the strip at the right starts on row 21, one below
            // the menu's top.
            EXPECT_EQ(pc.attr(bottom + 1, c.left + 2), 0x08);
            EXPECT_EQ(pc.attr(bottom + 1, right + 2), 0x08);
            EXPECT_EQ(pc.attr(c.top + 1, right + 2), 0x08);
        }
        menu_hide(c.menu);
        EXPECT_EQ(pc.screen(), before);
        menu_free(c.menu);
    });
}

// ---- the key loop of a tree --------------------------------------------------------------
// A bar at the top left: File (col 2), Edit (col 8), Help (col 14, an action, no sub-menu).
// File opens rows 2-5, columns 2-9 (Open at (3, 4), Save at (4, 4)); Edit opens rows 2-5,
// columns 8-15 (Cut at (3, 10), Copy at (4, 10)). F1 on the bar is a hot key.
std::string fired;
// An action adds its name to the log, and its return value steers the key loop: 0 carries on, -1
// ends the tree with -1, and a key code is treated as if that key had been typed.
int16_t open_action(Menu*) { fired += "open "; return int16_t(MENU_KEY_ALT_X); }
int16_t save_action(Menu*) { fired += "save "; return 0; }
int16_t help_action(Menu*) { fired += "help "; return 0; }
int16_t hot_action(Menu*) { fired += "hot "; return -1; }
int16_t cut_action(Menu*) { fired += "cut "; return int16_t(KEY_RIGHT); }

// The test runs the tree through the bar alone; the sub-menus are reached by the links in the
// bar's items.
struct Tree {
    Menu* bar;
    Menu* file;
    Menu* edit;
};

// The bar has to come first: creating a sub-menu reads the parent item's position and enters the
// link in the parent. Help stands at 8 + 4 + 2 = 14.
Tree make_tree() {
    Tree t;
    t.bar = menu_create(nullptr, MNU_TOP, 0, MNU_LEFT, 0, MNU_BAR, 1, MNU_ITEMS, "File", "Edit", "Help", nullptr,
                        MNU_ACTIONS, 2, help_action, -1, MNU_HOTKEYS, 0x3B00, hot_action, 0, MNU_END);
    t.file = menu_create(t.bar, MNU_PARENT_ITEM, 0, MNU_ITEMS, "Open", "Save", nullptr,
                         MNU_ACTIONS, 0, open_action, 1, save_action, -1, MNU_END);
    t.edit = menu_create(t.bar, MNU_PARENT_ITEM, 1, MNU_ITEMS, "Cut", "Copy", nullptr,
                         MNU_ACTIONS, 0, cut_action, -1, MNU_END);
    return t;
}

// Text expected from a screen cell onwards, in one attribute for its whole length. Rows and
// columns are those of the screen, not of a menu.
struct Shown {
    int row, col;
    std::string text;
    int attr;
};

// At each wait: the cells shown, the cells that must show the screen from before again,
// then the keys typed.
struct Step {
    std::vector<Shown> shown;
    std::vector<std::pair<int, int>> uncovered;
    // Keys typed together are handled without a check between them, so a state that matters needs
    // a step of its own.
    std::string keys;
};

// 0x70 is the highlight and 0x07 the normal attribute, both defaults, since the tree sets no
// attributes.
const Shown BAR_ON_FILE = {1, 2, "File", 0x70};
const Shown FILE_OPEN = {3, 4, "Open", 0x70};
const Shown FILE_SAVE = {4, 4, "Save", 0x07};
// The bar ends on row 2 and Edit's sub-menu starts at column 8, so neither can cover this cell.
const std::pair<int, int> FILE_MENU_AREA = {4, 4};  // inside File's sub-menu only

TEST(MenuExec, KeyLoopOfATree) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int16_t result;
        // Names of the actions in the order they ran, each followed by a space.
        const char* fired;
    };
    // The bar remembers whether sub-menus are open. Down opens one, and while that lasts, Left and
    // Right close it and open the neighbour's; Esc in the sub-menu ends it, so a later Right only
    // moves the highlight. Frame text at (2, 2) shows the sub-menu lying over the bar's bottom
    // edge.
    const Case cases[] = {
        {"Esc in the top menu does nothing",
         {{{BAR_ON_FILE}, {}, "<Esc>"}, {{BAR_ON_FILE, {1, 8, "Edit", 0x07}}, {FILE_MENU_AREA}, "<A-X>"}},
         int16_t(MENU_KEY_ALT_X), ""},
        {"Down opens the sub-menu, Esc closes it only",
         {{{BAR_ON_FILE}, {}, "<Down>"},
          {{BAR_ON_FILE, FILE_OPEN, FILE_SAVE, {2, 2, "\xDA\xC4", 0x07}}, {}, "<Esc>"},
          {{BAR_ON_FILE}, {FILE_MENU_AREA}, "<Right>"},
          {{{1, 8, "Edit", 0x70}}, {{3, 10}}, "<A-X>"}},  // the bar no longer opens sub-menus
         int16_t(MENU_KEY_ALT_X), ""},
        {"Right in a sub-menu moves the bar and opens the next",
         {{{}, {}, "<Down>"},
          {{FILE_OPEN}, {}, "<Right>"},
          {{{1, 2, "File", 0x07}, {1, 8, "Edit", 0x70}, {3, 10, "Cut", 0x70}, {4, 10, "Copy", 0x07}}, {FILE_MENU_AREA},
           "<A-X>"}},
         int16_t(MENU_KEY_ALT_X), ""},
        {"an action returning Alt+X closes the tree", {{{}, {}, "<Down><Enter>"}}, int16_t(MENU_KEY_ALT_X), "open "},
        {"Up wraps in a pull-down",
         {{{}, {}, "<Down><Up>"}, {{{3, 4, "Open", 0x07}, {4, 4, "Save", 0x70}}, {}, "<Enter><A-X>"}},
         int16_t(MENU_KEY_ALT_X), "save "},
        {"Left from the first sub-menu wraps to Help, whose action waits for a typed Enter",
         {{{}, {}, "<Down><Left>"}, {{{1, 14, "Help", 0x70}}, {FILE_MENU_AREA}, "<Enter><Esc>"},
          {{{1, 14, "Help", 0x70}}, {}, "<A-X>"}},
         int16_t(MENU_KEY_ALT_X), "help "},
        {"an action steers with the key it returns",
         {{{}, {}, "<Right><Down><Enter>"}, {{{1, 14, "Help", 0x70}}, {{3, 10}}, "<C-J><F1>"}},
         // Cut returns Right: Edit's sub-menu closes, the bar moves on to Help and its open
         // state does not fire Help's action; Ctrl+Enter typed then does, and F1 ends it.
         -1, "cut help hot "},
        {"a hot key's action returning -1 closes the tree", {{{BAR_ON_FILE}, {}, "<F1>"}}, -1, "hot "},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        // A new tree per case, because running one moves its highlights.
        Tree tree = make_tree();
        // The log is shared by the whole file, so what the case before left in it has to go.
        fired.clear();
        pc.fill_pattern();
        const std::vector<uint16_t> before = pc.screen();
        // Row 12, column 40. The position must come back at the end, but the shape 0x0607 does
        // not: the default shape is expected instead.
        pc.set_cursor(0x0C28, 0x0607);
        size_t step = 0;
        // Held in a std::function because the callback names itself to register again. It returns
        // nothing, as ASSERT_LT requires, and a failed assertion leaves the callback only, not the
        // test.
        std::function<void()> at_wait = [&] {
            ASSERT_LT(step, c.steps.size()) << "more waits than steps";
            // The step is advanced before the trace is made, so waits are numbered from 1.
            const Step& s = c.steps[step++];
            SCOPED_TRACE("wait " + std::to_string(step));
            const auto case_name = [&](const Shown& shown) {
                return "row " + std::to_string(shown.row) + " col " + std::to_string(shown.col);
            };
            // A Shown has no name of its own, so the helper gets a function that builds one from
            // its row and column.
            testing_support::for_each_case(s.shown, case_name, [&](const Shown& shown) {
                EXPECT_EQ(pc.text(shown.row, shown.col, int(shown.text.size())), shown.text);
                EXPECT_EQ(pc.attrs(shown.row, shown.col, int(shown.text.size())),
                          std::vector<uint8_t>(shown.text.size(), uint8_t(shown.attr)));
            });
            // The pattern is a function of row and column, so the original cell can be computed
            // without looking it up in the saved screen.
            for (const auto& [row, col] : s.uncovered)
                EXPECT_EQ(pc.cell(row, col), window_test::Pc::pattern(row, col)) << "row " << row << " col " << col;
            EXPECT_EQ(pc.cursor_pos(), 0xFFFFu) << "parked while the menu runs";
            pc.type(s.keys);
            // Registers itself for the next wait, which comes once the keys just typed are used
            // up.
            pc.when_waiting(at_wait);
        };
        // Has to be set before menu_exec, which returns only when the tree ends. No key is queued
        // yet, so the first wait shows the tree as first drawn.
        pc.when_waiting(at_wait);
        int16_t result = 0;
        with_keys([&] { result = menu_exec(tree.bar); });
        // Catches a loop that ended early; the assertion in the callback catches one that waited
        // too often.
        EXPECT_EQ(step, c.steps.size());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(pc.screen(), before) << "every menu of the tree put the screen back";
        EXPECT_EQ(pc.cursor_pos(), 0x0C28u);
        EXPECT_EQ(pc.cursor_type(), 0x0F11u) << "the default shape";
        menu_free(tree.bar);
    });
}

// Disabled items are drawn dimmed; once the highlight has been on one and left it, it shows
// in the menu's attribute, as enabled items do. With the default attribute 7 the dimmed one
// is 0x00.
TEST(MenuRun, AnItemTheHighlightLeftShowsInTheMenusAttribute) {
    struct Case {
        const char* name;
        int16_t attr;
        const char* keys;                        // typed at the first wait
        std::vector<std::pair<int, int>> items;  // item row, attribute at the second wait
    };
    // Open and Quit are disabled, Save is not. The highlight starts on Open and does not skip
    // disabled items: Up from row 1 wraps to row 3. In the first case Quit has not been visited
    // and keeps the dimmed 0x00, while Open, just left, shows 0x07.
    const Case cases[] = {
        {"default attribute, Down", 7, "<Down>", {{1, 0x07}, {2, 0x70}, {3, 0x00}}},
        {"Up wraps past the start", 0x1E, "<Up>", {{1, 0x1E}, {2, 0x1E}, {3, 0x70}}},
        {"End, then Home", 0x1E, "<End><Home>", {{1, 0x70}, {2, 0x1E}, {3, 0x1E}}},
        {"down and back up over a disabled one", 0x1E, "<Down><Down><Up><Up>", {{1, 0x70}, {2, 0x1E}, {3, 0x1E}}},
    };
    testing_support::for_each_case(cases, [&](const Case& c) {
        Pc pc;
        Menu* m = menu_create(nullptr, MNU_TOP, 4, MNU_LEFT, 10, MNU_ATTR, c.attr, MNU_ITEMS, "Open", "Save", "Quit",
                              nullptr, MNU_END);
        // The items are disabled after creation but before the first drawing, so they start out
        // dimmed.
        menu_set(m, MNU_DISABLE, 0, MNU_DISABLE, 2, MNU_END);
        pc.type(c.keys);
        // Runs when the keys of the case are used up. Item text starts at column 10 + 2 = 12, and
        // the three names are four characters long.
        pc.when_waiting([&] {
            for (const auto& [row, attr] : c.items)
                EXPECT_EQ(pc.attrs(4 + row, 12, 4), std::vector<uint8_t>(4, uint8_t(attr))) << "item on row " << row;
            pc.type("<A-X>");
        });
        int16_t result = 0;
        with_keys([&] { result = menu_exec(m); });
        EXPECT_EQ(result, int16_t(MENU_KEY_ALT_X));
        menu_free(m);
    });
}

TEST(MenuDraw, TitlesShadowAndDisabledItems) {
    Pc pc;
    pc.fill_pattern();
    const std::vector<uint16_t> before = pc.screen();
    // The width of 12 exceeds the 8 the items need. The menu covers rows 4 to 7 and columns 10 to
    // 21, which puts the shadow on row 8 from column 12.
    Menu* m = menu_create(nullptr, MNU_TOP, 4, MNU_LEFT, 10, MNU_ATTR, 0x1E, MNU_BORDER_ATTR, 0x1B, MNU_HILITE_ATTR, 0x4F,
                          MNU_SHADOW, 0x08, MNU_LEFT_TITLE, "L", MNU_RIGHT_TITLE, "R", MNU_WIDTH, 12,
                          MNU_ITEMS, "Open", "Save", nullptr, MNU_END);
    menu_set(m, MNU_DISABLE, 1, MNU_END);
    menu_draw(m);
    // The left title starts two cells in from the left corner, the right one ends two cells before
    // the right corner, and the frame line fills the rest.
    EXPECT_EQ(pc.text(4, 10, 12), "\xDA\xC4L\xC4\xC4\xC4\xC4\xC4\xC4R\xC4\xBF");
    EXPECT_EQ(pc.attr(4, 10), 0x1B);
    EXPECT_EQ(pc.attr(4, 12), 0x1E) << "titles in the menu's attribute";
    EXPECT_EQ(pc.attrs(5, 12, 4), std::vector<uint8_t>(4, 0x4F)) << "the current item";
    // Only the background half of 0x1E is kept: 0x1E & 0xF0 = 0x10.
    EXPECT_EQ(pc.attrs(6, 12, 4), std::vector<uint8_t>(4, 0x10)) << "disabled: black on the menu's background";
    // The cell beside the disabled item keeps the full attribute: dimming touches the text alone.
    EXPECT_EQ(pc.attr(6, 11), 0x1E);
    EXPECT_EQ(pc.attrs(8, 12, 2), std::vector<uint8_t>(2, 0x08)) << "shadow row";
    EXPECT_EQ(pc.ch(8, 12), window_test::Pc::pattern(8, 12) & 0xFF) << "a shadow keeps the characters";

    // Setting the field changes nothing on the screen; menu_paint_current then paints the item it
    // names.
    m->current = 1;
    // With 0 the current item is painted highlighted, disabled or not.
    menu_paint_current(m, 0);
    EXPECT_EQ(pc.attrs(6, 12, 4), std::vector<uint8_t>(4, 0x4F));
    // With 1 it is painted as left by the highlight: 0x1E, not the dimmed 0x10 it was first drawn
    // with.
    menu_paint_current(m, 1);
    EXPECT_EQ(pc.attrs(6, 12, 4), std::vector<uint8_t>(4, 0x1E)) << "a disabled item the highlight left: the menu's";
    menu_hide(m);
    EXPECT_EQ(pc.screen(), before);
    // The menu is no longer shown, so a second hide must leave the screen alone.
    menu_hide(m);
    EXPECT_EQ(pc.screen(), before) << "hiding again puts nothing back";
    menu_free(m);
    // Null menus are accepted by the drawing calls too; returning from them is the check.
    menu_draw(nullptr);
    menu_hide(nullptr);
    menu_paint_current(nullptr, 0);
}

}  // namespace
