// The ncursesw front end: taking the terminal over and giving it back on every way out,
// drawing the text page, reading keys, pacing virtual time.
#include "pc/host/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iterator>

#include "pc/host/headless.h"
#include "pc/host/key_script.h"
#include "pc/sim/config.h"
#include "pc/sim/host_console.h"
#include "pc/sim/machine.h"

// Last: curses and terminfo define macros with everyday names (move, erase, columns).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

constexpr TerminalKey TERMINAL_KEYS[] = {
    {"kcuu1", nullptr, "Up"},           {"kcud1", nullptr, "Down"},
    {"kcub1", nullptr, "Left"},         {"kcuf1", nullptr, "Right"},
    {"khome", nullptr, "Home"},         {"kend", nullptr, "End"},
    {"kich1", nullptr, "Ins"},          {"kdch1", nullptr, "Del"},
    {"kpp", nullptr, "PgUp"},           {"knp", nullptr, "PgDn"},
    {"kf1", nullptr, "F1"},             {"kf2", nullptr, "F2"},
    {"kf3", nullptr, "F3"},             {"kf4", nullptr, "F4"},
    {"kf5", nullptr, "F5"},             {"kf6", nullptr, "F6"},
    {"kf7", nullptr, "F7"},             {"kf8", nullptr, "F8"},
    {"kf9", nullptr, "F9"},             {"kf10", nullptr, "F10"},
    {"kLFT5", "\033[1;5D", "C-Left"},   {"kRIT5", "\033[1;5C", "C-Right"},
    {"kHOM5", "\033[1;5H", "C-Home"},   {"kEND5", "\033[1;5F", "C-End"},
    {"kbs", nullptr, "Bksp"},           {"kent", nullptr, "Enter"},
};

constexpr char32_t ESC = 0x1B;
constexpr char32_t DEL = 0x7F;
constexpr char32_t LINE_FEED = 0x0A;
constexpr uint8_t CURSOR_START_OFF = 0x20;  // bit 5 of the CRTC cursor start register
constexpr uint8_t CURSOR_LINE_MASK = 0x1F;
constexpr uint8_t ATTR_BRIGHT = 0x08;
constexpr uint8_t ATTR_BLINK = 0x80;

// The adapter's colour bits are blue, green, red from bit 0; curses numbers them the other
// way round (red first).
constexpr short VGA_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr short CURSES_BRIGHT = 8;

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint64_t REFRESH_INTERVAL_NS = NS_PER_SECOND / 30;
// Behind the wall clock by more than this (a key wait, a slow host), pacing starts afresh.
constexpr uint64_t PACING_MAX_LAG_NS = NS_PER_SECOND / 20;
// How long ESC may wait for the rest of a key's sequence; a person's Esc is not kept waiting.
constexpr int ESCAPE_DELAY_MS = 25;
// DECSCUSR cursor styles: the VGA cursor blinks.
constexpr int CURSOR_STYLE_BLINKING_BLOCK = 1;
constexpr int CURSOR_STYLE_BLINKING_UNDERLINE = 3;

constexpr int FIRST_PRIVATE_KEY_CODE = KEY_MAX + 1;
constexpr const char* SIM_MESSAGE_PREFIX = "tarnwick-sim: ";

uint64_t wall_clock_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * NS_PER_SECOND + uint64_t(now.tv_nsec);
}

void sleep_wall_ns(uint64_t ns) {
    timespec left{time_t(ns / NS_PER_SECOND), long(ns % NS_PER_SECOND)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

// A terminfo string, or null when the terminal has none (tigetstr answers -1 for names
// that are not strings).
const char* terminal_string(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

bool same_terminal(int fd, int terminal_fd) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(terminal_fd, &b) == 0 && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) &&
           a.st_rdev == b.st_rdev;
}

// ---- giving the terminal back from anywhere ------------------------------------------------
//
// The signal handler may use only this plain data and async-signal-safe calls, so what it
// needs is worked out when the terminal is taken over.

constexpr int HELD_STREAMS[] = {STDOUT_FILENO, STDERR_FILENO};
constexpr int GIVE_BACK_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};

struct GiveBack {
    int input_fd = -1;
    int output_fd = -1;
    termios shell_modes{};
    bool have_shell_modes = false;
    char reset[256] = {};  // leaves attributes, cursor style and the alternate screen
    size_t reset_size = 0;
    int held_fd = -1;                                  // output held while taken over
    int saved_fd[std::size(HELD_STREAMS)] = {-1, -1};  // the streams as they were; -1 not held
    struct sigaction previous[std::size(GIVE_BACK_SIGNALS)] = {};
};

GiveBack give_back_state;
volatile sig_atomic_t give_back_armed = 0;
TerminalFrontEnd* active_front_end = nullptr;

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= size_t(n);
    }
}

// Puts the streams back where they led and writes out what they held, oldest first.
void release_held_output() {
    GiveBack& g = give_back_state;
    int replay_fd = -1;
    for (size_t i = 0; i < std::size(HELD_STREAMS); ++i) {
        if (g.saved_fd[i] < 0) continue;
        dup2(g.saved_fd[i], HELD_STREAMS[i]);
        close(g.saved_fd[i]);
        g.saved_fd[i] = -1;
        if (replay_fd < 0) replay_fd = HELD_STREAMS[i];
    }
    if (g.held_fd < 0) return;
    if (replay_fd >= 0 && lseek(g.held_fd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(g.held_fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            write_all(replay_fd, buffer, size_t(n));
        }
    }
    close(g.held_fd);
    g.held_fd = -1;
}

void give_back_on_signal(int signal_number) {
    if (give_back_armed) {
        give_back_armed = 0;
        const GiveBack& g = give_back_state;
        write_all(g.output_fd, g.reset, g.reset_size);
        if (g.have_shell_modes) tcsetattr(g.input_fd, TCSADRAIN, &g.shell_modes);
        release_held_output();
    }
    // SA_RESETHAND put the default action back; the signal, blocked until this returns,
    // then ends the process as it would have.
    raise(signal_number);
}

void give_back_at_exit() {
    if (active_front_end) active_front_end->give_back();
}

void append_reset(const char* text) {
    GiveBack& g = give_back_state;
    if (!text) return;
    const size_t size = std::strlen(text);
    if (g.reset_size + size > sizeof g.reset) return;
    std::memcpy(g.reset + g.reset_size, text, size);
    g.reset_size += size;
}

// ---- drawing helpers -----------------------------------------------------------------------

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

attr_t curses_attributes(const CellLook& look) {
    attr_t attributes = A_NORMAL;
    if (look.bold) attributes |= A_BOLD;
    if (look.blink) attributes |= A_BLINK;
    if (look.underline) attributes |= A_UNDERLINE;
    if (look.reverse) attributes |= A_REVERSE;
    return attributes;
}

}  // namespace

// ---- keys --------------------------------------------------------------------------------

std::span<const TerminalKey> terminal_keys() { return TERMINAL_KEYS; }

std::optional<uint16_t> key_word_named(std::string_view key_name) {
    for (const KeyName& entry : key_names())
        if (key_name == entry.name) return entry.key_word;
    return std::nullopt;
}

std::optional<uint16_t> key_word_for_character(char32_t typed) {
    // A terminal sends CR for Enter, so a line feed can only be Ctrl+J; DEL is Backspace.
    if (typed == LINE_FEED) return key_word_named("C-J");
    if (typed == DEL) return key_word_named("Bksp");
    if (typed < 0x80) return key_for_byte(uint8_t(typed));
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (cp437_code_point(uint8_t(byte)) == typed) return key_for_byte(uint8_t(byte));
    return std::nullopt;
}

std::optional<uint16_t> alt_key_word(char32_t typed) {
    const bool letter = (typed >= 'a' && typed <= 'z') || (typed >= 'A' && typed <= 'Z');
    if (!letter) return std::nullopt;
    return uint16_t(key_for_byte(uint8_t(typed)) & 0xFF00);
}

// ---- colours and cursor -----------------------------------------------------------------

CellLook cell_look(uint8_t attribute, bool monochrome_adapter, ColourDepth depth) {
    CellLook look;
    const bool bright = attribute & ATTR_BRIGHT;
    look.blink = attribute & ATTR_BLINK;
    short foreground = VGA_TO_CURSES[attribute & 0x07];
    short background = VGA_TO_CURSES[(attribute >> 4) & 0x07];
    if (monochrome_adapter) {
        const uint8_t colours = attribute & 0x77;
        look.invisible = colours == 0x00;
        look.reverse = colours == 0x70;
        look.underline = (attribute & 0x07) == 0x01;
        foreground = COLOR_WHITE;
        background = COLOR_BLACK;
    }
    switch (depth) {
    case ColourDepth::Sixteen:
        look.foreground = short(bright ? foreground + CURSES_BRIGHT : foreground);
        look.background = background;
        break;
    case ColourDepth::Eight:
        look.foreground = foreground;
        look.background = background;
        look.bold = bright;
        break;
    case ColourDepth::None:
        look.bold = bright;
        if (!monochrome_adapter) {
            look.reverse = background != COLOR_BLACK;
            look.invisible = foreground == background && !bright;
        }
        break;
    }
    return look;
}

int colour_pair_count(ColourDepth depth) {
    switch (depth) {
    case ColourDepth::Sixteen: return 16 * 8;
    case ColourDepth::Eight: return 8 * 8;
    case ColourDepth::None: break;
    }
    return 1;
}

short colour_pair(short foreground, short background, ColourDepth depth) {
    if (depth == ColourDepth::None) return 0;
    const int foregrounds = colour_pair_count(depth) / 8;
    const int index = background * foregrounds + foreground;
    const int grey_on_black = COLOR_BLACK * foregrounds + COLOR_WHITE;
    return short((index - grey_on_black + colour_pair_count(depth)) % colour_pair_count(depth));
}

CursorLook cursor_look(uint16_t cursor_pos, uint16_t cursor_type) {
    const uint8_t start = uint8_t(cursor_type >> 8);
    const int row = cursor_pos >> 8, column = cursor_pos & 0xFF;
    if ((start & CURSOR_START_OFF) || row >= TEXT_ROWS || column >= TEXT_COLUMNS) return CursorLook::Hidden;
    const int first = start & CURSOR_LINE_MASK, last = cursor_type & CURSOR_LINE_MASK;
    if (first > last) return CursorLook::Hidden;
    return first * 2 <= last ? CursorLook::Block : CursorLook::Underline;
}

// ---- redraws and pacing ------------------------------------------------------------------

uint64_t WallClockPacer::sleep_ns(uint64_t virtual_ns, uint64_t wall_ns) {
    if (!started_) {
        restart(virtual_ns, wall_ns);
        return 0;
    }
    const uint64_t due_ns = wall_start_ns_ + (virtual_ns - virtual_start_ns_);
    if (due_ns > wall_ns) return due_ns - wall_ns;
    if (wall_ns - due_ns > max_lag_ns_) restart(virtual_ns, wall_ns);
    return 0;
}

void WallClockPacer::restart(uint64_t virtual_ns, uint64_t wall_ns) {
    virtual_start_ns_ = virtual_ns;
    wall_start_ns_ = wall_ns;
    started_ = true;
}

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
      refresh_(REFRESH_INTERVAL_NS),
      pacer_(PACING_MAX_LAG_NS) {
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

    GiveBack& g = give_back_state;
    g = GiveBack{};
    g.have_shell_modes = tcgetattr(options_.input_fd, &g.shell_modes) == 0;

    session_ = std::make_unique<Session>();
    Session* session = session_.get();
    session->out = fdopen(dup(options_.output_fd), "w");
    session->in = fdopen(dup(options_.input_fd), "r");
    if (session->out && session->in)
        session->screen = newterm(options_.terminal_type, session->out, session->in);
    if (!session->screen) {
        std::fprintf(sim::host_stderr(), "%sthe terminal cannot be taken over by curses (exit %d)\n", SIM_MESSAGE_PREFIX,
                     sim::SIM_EXIT_BAD_SETTING);
        std::exit(sim::SIM_EXIT_BAD_SETTING);
    }
    // The terminal's own descriptors: standard output may soon be held.
    g.input_fd = fileno(session->in);
    g.output_fd = fileno(session->out);
    set_term(session->screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);

    if (has_colors() && start_color() == OK) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        if (COLORS >= 16 && COLOR_PAIRS >= colour_pair_count(ColourDepth::Sixteen))
            session->depth = ColourDepth::Sixteen;
        else if (COLORS >= 8 && COLOR_PAIRS >= colour_pair_count(ColourDepth::Eight))
            session->depth = ColourDepth::Eight;
        const int foregrounds = colour_pair_count(session->depth) / 8;
        for (short background = 0; background < 8; ++background)
            for (short foreground = 0; foreground < foregrounds; ++foreground)
                if (const short pair = colour_pair(foreground, background, session->depth); pair != 0)
                    init_pair(pair, foreground, background);
    }

    int private_code = FIRST_PRIVATE_KEY_CODE;
    for (const TerminalKey& key : TERMINAL_KEYS) {
        int code = 0;
        if (const char* sequence = terminal_string(key.capability)) code = key_defined(sequence);
        if (code <= 0 && key.xterm_sequence) {
            code = key_defined(key.xterm_sequence);
            if (code <= 0 && define_key(key.xterm_sequence, private_code) == OK) code = private_code++;
        }
        if (code > 0) session->key_codes.emplace_back(code, *key_word_named(key.key_name));
    }
    session->cursor_style = terminal_string("Ss");

    append_reset(terminal_string("Se"));
    append_reset(terminal_string("sgr0"));
    append_reset(terminal_string("cnorm"));
    const char* leave_alternate_screen = terminal_string("rmcup");
    append_reset(leave_alternate_screen ? leave_alternate_screen : "\r\n");

    // Output bound for this terminal waits until it is given back.
    g.held_fd = memfd_create("tarnwick-held-output", MFD_CLOEXEC);
    for (size_t i = 0; i < std::size(HELD_STREAMS) && g.held_fd >= 0; ++i) {
        if (!same_terminal(HELD_STREAMS[i], fileno(session->out))) continue;
        g.saved_fd[i] = dup(HELD_STREAMS[i]);
        dup2(g.held_fd, HELD_STREAMS[i]);
    }

    struct sigaction action{};
    action.sa_handler = give_back_on_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(GIVE_BACK_SIGNALS); ++i)
        sigaction(GIVE_BACK_SIGNALS[i], &action, &g.previous[i]);
    give_back_armed = 1;

    taken_over_ = true;
    drawn_once_ = false;
}

void TerminalFrontEnd::give_back() {
    if (!taken_over_) return;
    std::fflush(nullptr);
    give_back_armed = 0;
    GiveBack& g = give_back_state;
    for (size_t i = 0; i < std::size(GIVE_BACK_SIGNALS); ++i) sigaction(GIVE_BACK_SIGNALS[i], &g.previous[i], nullptr);
    if (session_->cursor_style) send(terminal_string("Se"));
    endwin();
    delscreen(session_->screen);
    std::fclose(session_->out);
    std::fclose(session_->in);
    session_.reset();
    release_held_output();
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
        attr_set(curses_attributes(look), colour_pair(look.foreground, look.background, depth), nullptr);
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
        const bool block = cursor == CursorLook::Block;
        curs_set(cursor == CursorLook::Hidden ? 0 : (block && !session_->cursor_style) ? 2 : 1);
    }
    refresh();
    if (cursor_changed && cursor != CursorLook::Hidden && session_->cursor_style)
        send(tiparm(session_->cursor_style, cursor == CursorLook::Block ? CURSOR_STYLE_BLINKING_BLOCK
                                                                        : CURSOR_STYLE_BLINKING_UNDERLINE));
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
