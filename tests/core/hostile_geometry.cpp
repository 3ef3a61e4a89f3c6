// The window library at hostile geometry, and a PC that tells whether its chip saw any of it.
#include "tests/core/hostile_geometry.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "optionrom/host/rom_builder.h"
#include "pc/host/key_script.h"
#include "pc/sim/bios/bda.h"
#include "pc/sim/devices/card.h"
#include "textwin/big5_texts.h"
#include "textwin/bios_video.h"
#include "textwin/forms/console_input.h"
#include "textwin/forms/critical_error.h"
#include "textwin/forms/field.h"
#include "textwin/forms/menu.h"
#include "textwin/forms/message_box.h"
#include "textwin/forms/number_edit.h"
#include "textwin/forms/pick_list.h"
#include "textwin/forms/positioned_output.h"
#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace hostile {

namespace {

// A border of none of the two lengths: room for a frame, none drawn.
constexpr char BORDER_ODD[] = "+-|";
// Each entry is one pass of the loops in windows_at and primitives_at, so the null pointer and the
// empty string reach window_create, dialog_box and draw_frame as they stand.
const char* const BORDERS[] = {BORDER_SINGLE, BORDER_DOUBLE, BORDER_BIG5_SINGLE, nullptr, BORDER_ODD, ""};
const char* const PICK_STRINGS[] = {"Apple", "Pear", "Plum", "Quince", "Medlar", "Sloe", "Rowan", "Haw",
                                    "Cherry", "Damson", "Gage", "Fig", "Date", "Lime", "Kiwi", "Yuzu",
                                    "Lemon", "Mango", "Guava", "Olive", "Grape", "Peach", "Melon", "Nut",
                                    "Acorn", "Berry", "Cob", "Pip", "Seed", "Stone"};
constexpr int16_t PICK_COUNT = int16_t(sizeof PICK_STRINGS / sizeof PICK_STRINGS[0]);
// The count runs over the whole life of a KeyCycle and does not start again at each wait. With
// seven keys in the cycle it allows 1,428 full rounds and four keys more, so a longer drive on one
// PC may need a higher limit.
constexpr uint32_t RUNAWAY_KEYS = 10'000;
constexpr uint32_t UPPER_MEMORY = 0xA0000;
constexpr uint32_t TEXT_PAGE_BYTES = 80 * 25 * 2;

// Adds as int and narrows back to 16 bits, so a geometry near the limit wraps round: 32,767 and 1
// give -32,768.
int16_t sum(int a, int b) { return int16_t(a + b); }

int16_t no_action(Menu*) { return 0; }
int16_t close_tree(Menu*) { return int16_t(MENU_KEY_ALT_X); }

// Each pass opens a window over the ones before it and keeps no pointer, so six of them are open
// when the loop ends. window_printf gets the text as an argument to %s, which keeps percent signs
// in it from being read as conversions.
void windows_at(const Geometry& g, const char* text) {
    for (const char* border : BORDERS) {
        Window* w = nullptr;
        window_create(&w, WIN_TOP, g.top, WIN_LEFT, g.left, WIN_HEIGHT, g.height, WIN_WIDTH, g.width, WIN_ATTR, 0x1F,
                      WIN_BORDER, border, WIN_TITLE, text, WIN_SHADOW, 0x08, WIN_END);
        window_show(w);
        window_printf("%s\n\t%s\r%s\n", text, text, text);
        for (int line = 0; line < 30; ++line) window_printf("line %d of thirty\n", line);
        window_newline();
        win_put_str(-1, -1, text);
        win_put_str_attr(g.height, g.width, text, 0x4E);
        win_put_nstr(1, sum(g.width, -3), text, 300, 0x2F);
        win_put_char(sum(g.height, 1), -2, 'x', 0x70);
        // Boxes centred in the size of the current window, placed from the screen's corner.
        message_box(text, text, text, nullptr);
        message_box(text, nullptr);
        dialog_box(0x1F, border, 0x1B, 2, text, text, text, nullptr);
        // Left up, in the window list, until the window under it closes with the others.
        dialog_box(0x2F, border, 0x2B, -1, text, text, nullptr);
    }
    // Many lines: taller than the screen.
    message_box(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text,
                text, text, text, text, text, text, text, text, text, text, text, text, text, text, nullptr);
    window_close_all();
}

// A form of each field kind on a window at the geometry, its fields placed from it.
void form_at(const Geometry& g, const char* text) {
    Window* w = nullptr;
    window_create(&w, WIN_TOP, g.top, WIN_LEFT, g.left, WIN_HEIGHT, g.height, WIN_WIDTH, g.width, WIN_END);
    char name[] = "          ";
    char a[] = "alpha", b[] = "beta", c[] = "gamma";
    char ok[] = " OK ";
    Field* first = field_create(w, FLD_ROW, g.height, FLD_COL, g.width, FLD_LABEL, text, FLD_KIND, FIELD_TEXT,
                                FLD_WIDTH, g.width, FLD_ITEMS, name, nullptr, FLD_END);
    field_create(w, FLD_ROW, -g.height, FLD_COL, -g.width, FLD_KIND, FIELD_INTEGER, FLD_WIDTH, g.width,
                 FLD_INT_VALUE, 5, FLD_INT_MIN, 1, FLD_INT_MAX, 9, FLD_END);
    // The number of decimals comes from the height, so it too can be 0, negative or far more than
    // a double carries.
    field_create(w, FLD_ROW, g.top, FLD_COL, g.left, FLD_KIND, FIELD_REAL, FLD_WIDTH, g.width, FLD_DECIMALS,
                 g.height, FLD_REAL_VALUE, 2.5, FLD_REAL_MAX, 9.0, FLD_END);
    field_create(w, FLD_ROW, -1, FLD_COL, -2, FLD_LABEL, text, FLD_INPUT_ROW, g.top, FLD_INPUT_COL, g.left, FLD_ITEMS,
                 a, b, c, nullptr, FLD_END);
    field_create(w, FLD_ROW, g.height, FLD_COL, -3, FLD_KIND, FIELD_RADIO, FLD_ITEMS, a, b, c, nullptr, FLD_END);
    // Straddles the right edge: in a window 20 wide the button starts at column 15 and asks for 20
    // columns, so it would end at column 34.
    field_create(w, FLD_ROW, sum(g.height, -2), FLD_COL, sum(g.width, -5), FLD_KIND, FIELD_BUTTON, FLD_WIDTH,
                 g.width, FLD_ITEMS, ok, nullptr, FLD_END);
    window_show(w);
    window_close(w);
    field_release(first);
}

// Builds a tree of four menus: the bar, one under each of its items 0 and 1, and a third level
// under item 0 of the first of these. Just the root is run and freed, and no pointer to the last
// two is kept.
void menus_at(const Geometry& g, const char* text) {
    // In the item lists an empty string is an entry and the null pointer ends the list. The action
    // lists end with -1 and not 0, because 0 is itself an item number.
    Menu* bar = menu_create(nullptr, MNU_TOP, g.top, MNU_LEFT, g.left, MNU_WIDTH, g.width, MNU_BAR, 1, MNU_SHADOW,
                            0x08, MNU_LEFT_TITLE, text, MNU_RIGHT_TITLE, text, MNU_ITEMS, "One", text, "", "Two",
                            text, nullptr, MNU_HOTKEYS, 'a', no_action, 0, MNU_END);
    Menu* down = menu_create(bar, MNU_PARENT_ITEM, 0, MNU_SHADOW, 0x08, MNU_ITEMS, text, "", "b", text, text, text,
                             text, text, text, text, text, text, text, text, text, text, text, text, text, text,
                             text, text, text, text, text, nullptr, MNU_ACTIONS, 1, no_action, -1, MNU_END);
    menu_create(down, MNU_PARENT_ITEM, 0, MNU_HEIGHT, g.height, MNU_WIDTH, g.width, MNU_ITEMS, text, "x", nullptr,
                MNU_END);
    menu_create(bar, MNU_PARENT_ITEM, 1, MNU_TOP, g.top, MNU_LEFT, g.left, MNU_ITEMS, "q", nullptr, MNU_ACTIONS, 0,
                close_tree, -1, MNU_END);
    menu_exec(bar);
    menu_free(bar);
}

void editors_at(const Geometry& g, const char* text) {
    char line[] = "a line to edit";
    text_edit(g.top, g.left, line, "X", g.width, 0x70, 0);
    int16_t number = 5;
    int_edit(g.top, g.left, &number, "9", 1, 9, g.width, 0x70);
    double real = 1.5;
    real_edit(sum(g.top, g.height), sum(g.left, g.width), &real, "9", 0.0, 9.0, g.width, 2, 0x70);
    // The shared label is put back after the call, because text belongs to the caller and may be
    // gone when a later edit reports a range error.
    const char* const label = range_label;
    range_label = text;
    range_error(text);
    range_label = label;
    int16_t choice = 3;
    pick_list(g.top, g.left, PICK_STRINGS, PICK_COUNT, g.width, &choice, 0x5F, 0x70, nullptr);
    pick_list(g.top, g.left, PICK_STRINGS, 3, sum(g.width, 10), &choice, 0x5F, 0x70, nullptr);
}

void text_boxes(const char* text) {
    alert_box(text);
    notify_box(text);
    confirm_box(text);
    prompt_box(text, text);
    critical_error_prompt(0x0001, 0x0002, pc::far_ptr(0, 0));
}

void primitives_at(const Geometry& g, const char* text) {
    // The block goes back one row lower and one column further left than it was taken from, so one
    // saved at column 0 is restored from column -1.
    screen_restore(screen_save(g.top, g.left, g.height, g.width), sum(g.top, 1), sum(g.left, -1), g.height, g.width);
    for (const char* border : BORDERS) draw_frame(g.top, g.left, g.height, g.width, 0x1E, border);
    draw_shadow(g.top, g.left, g.height, g.width, 0x08);
    draw_hline(g.top, g.left, g.width, 0xC4, 0x07);
    draw_vline(g.top, g.left, g.height, 0xB3, 0x07);
    draw_wide_hline(g.top, g.left, g.width, 0xA1A2, 0x07);
    draw_wide_vline(g.top, g.left, g.height, 0xA1A2, 0x07);
    draw_vsplit(g.top, g.left, g.height, 0x07);
    draw_hsplit(g.top, g.left, g.width, 0x07);
    put_wide_char(g.top, g.left, 0xA1A2, 0x07);
    vid_fill_blanks(g.top, g.left, g.height, g.width, 0x17);
    // The corners are inclusive: top 5 and height 3 give rows 5 to 7, and a height of 0 puts the
    // bottom row above the top one. The next call leaves out the -1 and so reaches one row and one
    // column further.
    vid_scroll(VID_SCROLL_UP, 1, 0x17, g.top, g.left, sum(g.top, g.height - 1), sum(g.left, g.width - 1));
    vid_scroll(VID_SCROLL_DOWN, 0, 0x17, g.top, g.left, sum(g.top, g.height), sum(g.left, g.width));
    vid_put_string(g.top, g.left, text, 0x1E);
    vid_set_attrs(g.top, g.left, g.width, 0x70);
    vid_put_cell(g.top, g.left, 'x', 0x07);
    vid_put_char('y', g.top, g.left);
    vid_put_word(g.top, g.left, 0x0720);
    put_printf(g.top, g.left, 0x07, "%s", text);
    put_int(g.top, g.left, 12345, 0x07);
    put_real(g.height, g.width, 2.5, 3, 0x07);
    cursor_park();
    tty_printf("%s\r\n", text);
    vid_set_cursor_pos(g.top, g.left);
    tty_printf("%s\r\n", text);
    vid_tty_string(g.top, g.left, text, 0x07);
}

}  // namespace

void drive_library(const Geometry& g, const char* text) {
    // Before any take-over: boxes that make their own.
    message_box(text, text, nullptr);
    dialog_box(0x1F, BORDER_DOUBLE, 0x1B, 2, text, text, nullptr);
    dialog_box(0x1F, BORDER_DOUBLE, 0x1B, -1, text, text, nullptr);

    // From here to screen_close it is one take-over. The groups that close their own windows come
    // first, and the console window then stays open beneath the direct drawing of primitives_at.
    screen_open(1, 7, 1);
    windows_at(g, text);
    form_at(g, text);
    menus_at(g, text);
    editors_at(g, text);
    Window* console = nullptr;
    window_create(&console, WIN_TOP, g.top, WIN_LEFT, g.left, WIN_HEIGHT, g.height, WIN_WIDTH, g.width, WIN_END);
    window_show(console);
    win_puts(text);
    char answer[] = "     ";
    win_gets(answer);
    primitives_at(g, text);
    screen_close();
}

void drive_text_boxes(const char* text) {
    text_boxes(text);
    screen_open(1, 7, 1);
    Window* small = nullptr;
    window_create(&small, WIN_TOP, 18, WIN_LEFT, 10, WIN_HEIGHT, 3, WIN_WIDTH, 20, WIN_END);
    window_show(small);
    text_boxes(text);
    screen_close();
}

// A script that fails to parse must stop the run here, because key_wanted divides by the number of
// keys.
KeyCycle::KeyCycle() {
    std::vector<host::ScriptKey> script;
    host::KeyScriptError error;
    if (!host::parse_key_script("<Down><Esc><Enter>a<A-X>n<Tab>", script, error)) abort();
    for (const host::ScriptKey& key : script) keys_.push_back(key.key_word);
}

// A poll gets no key and moves nothing on; just a real wait takes one. The place in the cycle is
// kept from wait to wait, so a box may meet any of the seven keys first.
std::optional<uint16_t> KeyCycle::key_wanted(sim::Machine&, bool waiting) {
    if (!waiting) return std::nullopt;
    if (typed_ == RUNAWAY_KEYS) {
        std::fprintf(stderr, "hostile geometry: the library still waits for keys after %u\n", unsigned(typed_));
        abort();
    }
    return keys_[typed_++ % keys_.size()];
}

namespace {

// Memory from the end of RAM up, but for the active page, which is the library's to write.
std::vector<uint8_t> upper_memory(const sim::Machine& m) {
    const uint32_t page = m.video_base();
    std::vector<uint8_t> bytes(m.memory() + UPPER_MEMORY, m.memory() + sim::MEMORY_BYTES);
    // The page is blanked in the copy alone, so the two snapshots agree there whatever was drawn.
    // A page at B8000 covers offsets 18000 to 18F9F hex of the copy. The base must not lie below
    // UPPER_MEMORY, as the unsigned difference would wrap.
    std::fill(bytes.begin() + (page - UPPER_MEMORY), bytes.begin() + (page - UPPER_MEMORY + TEXT_PAGE_BYTES), 0);
    return bytes;
}

sim::Config guarded_config(const sim::ChipRow& row, uint8_t video_mode) {
    sim::Config config;
    config.chip = row.name;
    config.video_mode = video_mode;
    return config;
}

}  // namespace

// open_card runs while pc_ is being made and fills card_, card_before_ and state_before_, so those
// members must be declared ahead of pc_. Declared later, card_ would be set back to null by its
// own initialiser.
GuardedPc::GuardedPc(const sim::ChipRow& row, uint8_t video_mode)
    : pc_(guarded_config(row, video_mode), open_card(row)) {
    if (!pc_.m.trace().open(dir_.path("trace.txt"))) abort();
    pc_.m.set_front_end(&keys_);
    pc_.m.set_bus_log(&log_);
    // Taken last, so that whatever starting the machine wrote up there belongs to the baseline.
    upper_memory_before_ = upper_memory(pc_.m);
}

std::unique_ptr<sim::FlashCard> GuardedPc::open_card(const sim::ChipRow& row) {
    const std::string card_path = dir_.path("card.bin");
    std::string error;
    std::vector<uint8_t> chip = rombuild::build_demo_chip();
    if (!sim::save_card_file(card_path, chip, error)) abort();
    std::unique_ptr<sim::FlashCard> card = sim::FlashCard::open(row, {}, card_path, error);
    if (!card) {
        std::fprintf(stderr, "hostile geometry: %s\n", error.c_str());
        abort();
    }
    card_ = card.get();
    card_before_ = chip;
    // Read after the open, so a state file that opening creates or rewrites counts as the starting
    // state.
    state_before_ = testing_support::file_bytes(sim::card_state_path(card_path));
    return card;
}

GuardedPc::~GuardedPc() {
    pc_.m.set_front_end(nullptr);
    pc_.m.set_bus_log(nullptr);
}

std::string GuardedPc::chip_contact() {
    std::ostringstream found;
    // Comes before the log, the trace and the files are read, so that what it causes is judged
    // with the rest.
    card_->settle(pc_.m);
    size_t cycles = 0;
    for (const sim::BusEvent& e : log_) {
        if (e.kind != sim::BusEvent::Kind::RomRead && e.kind != sim::BusEvent::Kind::RomWrite) continue;
        if (cycles++ == 0)
            found << "first ROM-window cycle: " << (e.kind == sim::BusEvent::Kind::RomWrite ? "write " : "read ")
                  << std::hex << e.address << std::dec << "; ";
    }
    if (cycles > 0) found << cycles << " ROM-window cycles; ";
    std::istringstream trace(dir_.read("trace.txt"));
    size_t events = 0;
    for (std::string line; std::getline(trace, line);)
        if (line.find(" flash ") != std::string::npos || line.find(" rom-write ") != std::string::npos)
            if (events++ == 0) found << "first chip event in the trace:" << line << "; ";
    if (events > 0) found << events << " chip events in the trace; ";
    const std::string card_path = dir_.path("card.bin");
    const std::string card_now = testing_support::file_bytes(card_path);
    if (card_now != std::string(card_before_.begin(), card_before_.end())) found << "the card file changed; ";
    if (testing_support::file_bytes(sim::card_state_path(card_path)) != state_before_)
        found << "the card's state changed; ";
    const std::vector<uint8_t> upper = upper_memory(pc_.m);
    // mismatch goes by the length of the first snapshot, which is enough because both run from
    // UPPER_MEMORY to the end of memory. The index it finds is added to UPPER_MEMORY: 10 hex is
    // reported as a0010.
    const auto changed = std::mismatch(upper.begin(), upper.end(), upper_memory_before_.begin()).first;
    if (changed != upper.end())
        found << "memory at " << std::hex << UPPER_MEMORY + (changed - upper.begin()) << std::dec
              << " changed, off the text page; ";
    return found.str();
}

}  // namespace hostile
