// The ncursesw front end: taking the terminal over, drawing the text page and reading
// keys from it; its keys, looks, pacing and give-back are in the files beside it.
#include "pc/host/terminal.h"

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "pc/host/headless.h"
#include "pc/host/key_script.h"
#include "pc/host/terminal_give_back.h"
#include "pc/host/terminal_keys.h"
#include "pc/host/terminal_look.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/dos/host_console.h"
#include "pc/sim/host/config.h"
#include "pc/sim/host/run_end.h"

// Last: curses and terminfo define macros with everyday names (move, erase, columns).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

constexpr char32_t ESC = 0x1B;
// How long ESC may wait for the rest of a key's sequence; a person's Esc is not kept waiting.
constexpr int ESCAPE_DELAY_MS = 25;

constexpr int FIRST_PRIVATE_KEY_CODE = KEY_MAX + 1;

// A terminfo string, or null when the terminal has none (tigetstr answers -1 for names
// that are not strings).
const char* terminal_string(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

TerminalFrontEnd* active_front_end = nullptr;

void give_back_at_exit() {
    if (active_front_end) active_front_end->give_back();
}

// The width in terminal columns of the first character of `utf8`, as the locale says.
int display_width(const std::string& utf8) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t size = std::mbrtowc(&wide, utf8.data(), utf8.size(), &state);
    if (size == size_t(-1) || size == size_t(-2)) return -1;
    return wcwidth(wide);
}

// The text that covers a Big5 character's two cells on this terminal.
std::string big5_cells_text(const PageGlyph& glyph) {
    switch (display_width(glyph.utf8)) {
    case 2: return glyph.utf8;
    case 1: return glyph.utf8 + std::string(second_cell_fill(glyph.utf8));
    default: return std::string(REPLACEMENT_UTF8) + std::string(REPLACEMENT_UTF8);
    }
}

}  // namespace

std::optional<std::string> terminal_size_message(int width, int height) {
    if (width >= TEXT_COLUMNS && height >= TEXT_ROWS) return std::nullopt;
    return "TARNWICK needs an " + std::to_string(TEXT_COLUMNS) + "x" + std::to_string(TEXT_ROWS) +
           " terminal; this one is " + std::to_string(width) + "x" + std::to_string(height);
}

// ---- the front end -------------------------------------------------------------------------

struct TerminalFrontEnd::Session {
    SCREEN* screen = nullptr;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    ColourDepth depth = ColourDepth::None;
    std::vector<std::pair<int, uint16_t>> key_codes;  // curses key code, key word
    const char* cursor_style = nullptr;               // DECSCUSR (Ss), when the terminal has it
    std::optional<CursorLook> cursor;                 // as last set
};

TerminalFrontEnd::TerminalFrontEnd(const sim::Machine& machine, Options options)
    : options_(options),
      at_power_on_(shown_of(machine)),
      refresh_(TERMINAL_REFRESH_INTERVAL_NS),
      pacer_(TERMINAL_PACING_MAX_LAG_NS) {
    static const bool give_back_registered = (std::atexit(give_back_at_exit), true);
    (void)give_back_registered;
    active_front_end = this;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    give_back();
    if (active_front_end == this) active_front_end = nullptr;
}

bool TerminalFrontEnd::usable(const char* terminal_type, std::string& why) {
    int error = 0;
    if (setupterm(terminal_type, STDOUT_FILENO, &error) != OK) {
        const char* type = terminal_type ? terminal_type : std::getenv("TERM");
        why = std::string("TERM: curses cannot drive a terminal of type \"") + (type ? type : "") + "\" (" +
              (error == 1    ? "a hardcopy terminal"
               : error == 0 ? "no terminfo description of it, or a generic one"
                            : "no terminfo database") +
              ")";
        return false;
    }
    del_curterm(cur_term);
    return true;
}

TerminalFrontEnd::Shown TerminalFrontEnd::shown_of(const sim::Machine& machine) {
    const ScreenState state = screen_state(machine);
    Shown shown;
    std::copy(state.page.begin(), state.page.end(), shown.page.begin());
    shown.cursor_pos = state.cursor_pos;
    shown.cursor_type = state.cursor_type;
    shown.monochrome = machine.video_base() == sim::VIDEO_MONO_BASE;
    return shown;
}

void TerminalFrontEnd::take_over() {
    // What was printed so far belongs before the take-over.
    std::fflush(nullptr);
    // Curses draws the glyphs in UTF-8: the environment's character type when it is UTF-8,
    // else C.UTF-8. Only the character type: the program's number formats stay as they were.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    give_back_keep_shell_modes(options_.input_fd);

    session_ = std::make_unique<Session>();
    Session* session = session_.get();
    session->out = fdopen(dup(options_.output_fd), "w");
    session->in = fdopen(dup(options_.input_fd), "r");
    if (session->out && session->in)
        session->screen = newterm(options_.terminal_type, session->out, session->in);
    if (!session->screen) {
        sim::end_run(sim::SIM_EXIT_BAD_SETTING, "the terminal cannot be taken over by curses");
    }
    // The terminal's own descriptors: standard output may soon be held.
    give_back_set_terminal(fileno(session->in), fileno(session->out));
    set_term(session->screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);

    session->depth = start_colours();

    int private_code = FIRST_PRIVATE_KEY_CODE;
    for (const TerminalKey& key : terminal_keys()) {
        int code = 0;
        if (const char* sequence = terminal_string(key.capability)) code = key_defined(sequence);
        if (code <= 0 && key.xterm_sequence) {
            code = key_defined(key.xterm_sequence);
            if (code <= 0 && define_key(key.xterm_sequence, private_code) == OK) code = private_code++;
        }
        if (code > 0) session->key_codes.emplace_back(code, *key_word_named(key.key_name));
    }
    session->cursor_style = terminal_string("Ss");

    give_back_add_reset(terminal_string("Se"));
    give_back_add_reset(terminal_string("sgr0"));
    give_back_add_reset(terminal_string("cnorm"));
    const char* leave_alternate_screen = terminal_string("rmcup");
    give_back_add_reset(leave_alternate_screen ? leave_alternate_screen : "\r\n");
    // Output bound for this terminal waits until it is given back.
    give_back_hold_output();
    give_back_arm_signals();

    taken_over_ = true;
    drawn_once_ = false;
}

void TerminalFrontEnd::give_back() {
    if (!taken_over_) return;
    std::fflush(nullptr);
    give_back_disarm_signals();
    if (session_->cursor_style) send(terminal_string("Se"));
    endwin();
    delscreen(session_->screen);
    std::fclose(session_->out);
    std::fclose(session_->in);
    session_.reset();
    give_back_release_output();
    taken_over_ = false;
}

// Straight to the terminal, after what curses has written.
void TerminalFrontEnd::send(const char* sequence) {
    if (!sequence) return;
    std::fputs(sequence, session_->out);
    std::fflush(session_->out);
}

void TerminalFrontEnd::draw(const Shown& shown, bool force) {
    if (!force && drawn_once_ && shown == drawn_) return;
    drawn_ = shown;
    drawn_once_ = true;

    if (const std::optional<std::string> message = terminal_size_message(COLS, LINES)) {
        erase();
        attr_set(A_NORMAL, 0, nullptr);
        mvaddnstr(0, 0, message->c_str(), COLS);
        curs_set(0);
        session_->cursor.reset();
        refresh();
        return;
    }
    if (force) erase();

    const ColourDepth depth = session_->depth;
    for (const PageGlyph& glyph : shape_page(TextPage(shown.page), big5_)) {
        const uint8_t attribute =
            shown.page[(size_t(glyph.row) * TEXT_COLUMNS + size_t(glyph.column)) * TEXT_CELL_BYTES + 1];
        const CellLook look = cell_look(attribute, shown.monochrome, depth);
        set_cell_look(look, depth);
        const std::string text = look.invisible ? std::string(size_t(glyph.cells), ' ')
                                 : glyph.big5   ? big5_cells_text(glyph)
                                                : glyph.utf8;
        mvaddstr(glyph.row, glyph.column, text.c_str());
    }

    const CursorLook cursor = cursor_look(shown.cursor_pos, shown.cursor_type);
    if (cursor != CursorLook::Hidden) move(shown.cursor_pos >> 8, shown.cursor_pos & 0xFF);
    const bool cursor_changed = session_->cursor != cursor;
    if (cursor_changed) {
        session_->cursor = cursor;
        curs_set(cursor_visibility(cursor, session_->cursor_style != nullptr));
    }
    refresh();
    if (cursor_changed && cursor != CursorLook::Hidden && session_->cursor_style)
        send(cursor_style_sequence(session_->cursor_style, cursor));
}

void TerminalFrontEnd::wait_for_room() {
    while (terminal_size_message(COLS, LINES)) {
        timeout(-1);
        wint_t typed;
        const int kind = get_wch(&typed);
        if (kind == KEY_CODE_YES && typed == KEY_RESIZE) draw(drawn_, true);
        else if (kind == ERR && errno != EINTR) return;
    }
}

std::optional<uint16_t> TerminalFrontEnd::read_key(bool block) {
    for (;;) {
        timeout(block ? -1 : 0);
        wint_t typed;
        const int kind = get_wch(&typed);
        if (kind == ERR) {
            if (block && errno == EINTR) continue;
            return std::nullopt;
        }
        if (kind == KEY_CODE_YES && typed == KEY_RESIZE) {
            draw(drawn_, true);
            continue;
        }
        // Keys typed at a screen that cannot be seen answer nothing.
        if (terminal_size_message(COLS, LINES)) continue;
        if (kind == KEY_CODE_YES) {
            for (const auto& [code, word] : session_->key_codes)
                if (code == int(typed)) return word;
            continue;
        }
        if (char32_t(typed) != ESC) {
            if (const std::optional<uint16_t> word = key_word_for_character(char32_t(typed))) return word;
            continue;
        }
        // ESC alone is Esc; ESC and a letter sent together is Alt and the letter; ESC and
        // the rest of a sequence this terminal's description does not name is dropped whole.
        timeout(0);
        wint_t next;
        const int next_kind = get_wch(&next);
        if (next_kind == OK) {
            if (const std::optional<uint16_t> alt = alt_key_word(char32_t(next))) return alt;
            if (next == L'[' || next == L'O') {
                const bool control_sequence = next == L'[';
                while (get_wch(&next) == OK && control_sequence && next >= 0x20 && next <= 0x3F) {
                }
                continue;
            }
            unget_wch(wchar_t(next));
        } else if (next_kind == KEY_CODE_YES) {
            ungetch(int(next));
        }
        return key_for_byte(uint8_t(ESC));
    }
}

void TerminalFrontEnd::read_typed_keys() {
    while (const std::optional<uint16_t> key = read_key(false)) typed_.push_back(*key);
}

void TerminalFrontEnd::deliver_typed_keys(sim::Machine& machine) {
    while (!typed_.empty() && machine.type_key(typed_.front())) typed_.pop_front();
}

void TerminalFrontEnd::frame(sim::Machine& machine, uint64_t wall_ns) {
    const Shown shown = shown_of(machine);
    if (!taken_over_) {
        // Looked at again the next time: the take-over shows at once.
        if (shown == at_power_on_) return;
        take_over();
    }
    refresh_.drew(wall_ns);
    read_typed_keys();
    deliver_typed_keys(machine);
    draw(shown, false);
    wait_for_room();
}

void TerminalFrontEnd::time_passed(sim::Machine& machine) {
    uint64_t wall_ns = wall_clock_ns();
    if (options_.pace_to_wall_clock) {
        if (const uint64_t ahead_ns = pacer_.sleep_ns(machine.now_ns(), wall_ns)) {
            sleep_wall_ns(ahead_ns);
            wall_ns = wall_clock_ns();
        }
    }
    if (refresh_.due(wall_ns)) frame(machine, wall_ns);
}

std::optional<uint16_t> TerminalFrontEnd::key_wanted(sim::Machine& machine, bool waiting) {
    if (!waiting) {
        const uint64_t wall_ns = wall_clock_ns();
        if (refresh_.due(wall_ns)) frame(machine, wall_ns);
        if (typed_.empty()) return std::nullopt;
        const uint16_t key = typed_.front();
        typed_.pop_front();
        return key;
    }
    if (!taken_over_) take_over();
    draw(shown_of(machine), false);
    read_typed_keys();
    std::optional<uint16_t> key;
    if (!typed_.empty()) {
        key = typed_.front();
        typed_.pop_front();
    } else {
        key = read_key(true);
    }
    // The wait took wall time that the machine did not live through.
    const uint64_t wall_ns = wall_clock_ns();
    refresh_.drew(wall_ns);
    pacer_.restart(machine.now_ns(), wall_ns);
    return key;
}

}  // namespace host
