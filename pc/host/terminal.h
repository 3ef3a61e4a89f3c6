// The terminal front end: the simulated PC's 80x25 text screen drawn with ncursesw while the
// program has it taken over, keys read from the terminal as BIOS key words, virtual time
// paced to the wall clock, and the terminal given back as it was however the process ends.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/big5.h"
#include "pc/host/screen_text.h"
#include "pc/sim/front_end.h"

namespace sim {
class Machine;
}

namespace host {

// ---- keys --------------------------------------------------------------------------------

// A key that the terminal sends as a sequence: the terminfo capability naming it, the xterm
// sequence to listen for when the terminal's description lacks it (the Ctrl-modified keys,
// which tmux and most emulators send that way), and its name in key scripts.
struct TerminalKey {
    const char* capability;
    const char* xterm_sequence;  // null: the description always has it, or nothing to add
    const char* key_name;
};
std::span<const TerminalKey> terminal_keys();

// The key word of a key script name, from the one table of them (key_script.h).
std::optional<uint16_t> key_word_named(std::string_view key_name);
// A character typed as it is: ASCII through the US keyboard table, DEL (what terminals
// send for Backspace) as Backspace, any other glyph of code page 437 as that byte with
// scan code 0. Nothing for characters the adapter cannot show.
std::optional<uint16_t> key_word_for_character(char32_t typed);
// A letter that came right after ESC: Alt and that letter (scan code, ASCII 0).
std::optional<uint16_t> alt_key_word(char32_t typed);

// ---- colours and cursor -----------------------------------------------------------------

enum class ColourDepth : uint8_t {
    None,     // attributes only: bold for bright, reverse for a lit background
    Eight,    // bright foregrounds as bold
    Sixteen,
};

// How one cell's attribute byte looks, in curses colour numbers.
struct CellLook {
    short foreground = 7;
    short background = 0;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool invisible = false;  // drawn as a blank
    bool operator==(const CellLook&) const = default;
};
// A colour adapter's attribute: foreground in bits 0-3, background in 4-6, blink in 7. A
// monochrome adapter's (mode 7): 0x00 and 0x08 blank, 0x70 reversed, foreground 1
// underlined, bit 3 intense, bit 7 blinking.
CellLook cell_look(uint8_t attribute, bool monochrome_adapter, ColourDepth depth);
// The curses colour pair of a foreground and background; every pair of the depth gets its
// own number below colour_pair_count(depth), and light grey on black, the BIOS's own
// attribute, is pair 0 (the terminal's default pair).
short colour_pair(short foreground, short background, ColourDepth depth);
int colour_pair_count(ColourDepth depth);

// The hardware cursor as the CRT controller holds it (screen_state): hidden when bit 5 of the start line is
// set, when the start line is below the end line (a VGA then shows none) or when it sits off
// the 80x25 screen; a block when it covers at least the lower half of the character cell's
// lines up to its end line, else an underline.
enum class CursorLook : uint8_t { Hidden, Underline, Block };
CursorLook cursor_look(uint16_t cursor_pos, uint16_t cursor_type);

// ---- redraws and pacing ------------------------------------------------------------------

// Redraws coalesced: a frame is due when none was drawn in the last interval of wall time.
class RefreshSchedule {
public:
    explicit RefreshSchedule(uint64_t interval_ns) : interval_ns_(interval_ns) {}
    bool due(uint64_t wall_ns) const { return !drawn_ || wall_ns - last_ns_ >= interval_ns_; }
    void drew(uint64_t wall_ns) {
        drawn_ = true;
        last_ns_ = wall_ns;
    }

private:
    uint64_t interval_ns_;
    uint64_t last_ns_ = 0;
    bool drawn_ = false;
};

// Keeps virtual time from running ahead of the wall clock. Time lost behind it (a blocked
// key wait, a host slower than the PC) is not made up: past `max_lag_ns` the two clocks
// start again together.
class WallClockPacer {
public:
    explicit WallClockPacer(uint64_t max_lag_ns) : max_lag_ns_(max_lag_ns) {}
    // How long to sleep now so that `virtual_ns` is not reached sooner than it would happen.
    uint64_t sleep_ns(uint64_t virtual_ns, uint64_t wall_ns);
    void restart(uint64_t virtual_ns, uint64_t wall_ns);

private:
    uint64_t max_lag_ns_;
    uint64_t virtual_start_ns_ = 0;
    uint64_t wall_start_ns_ = 0;
    bool started_ = false;
};

// What a terminal too small for the screen shows instead of it; nothing when it is large
// enough.
std::optional<std::string> terminal_size_message(int width, int height);

// ---- the front end -------------------------------------------------------------------------

// The program takes the screen over without telling the machine, so the front end decides
// by what it sees: the terminal is taken over as soon as the text page or the hardware
// cursor differs from what they were at power-on (looked at every millisecond or so of
// virtual time), or when the program first waits for a key; it is given back when the
// process ends, by exit() from anywhere, by a return from main, or by SIGTERM, SIGHUP,
// SIGINT, SIGQUIT or SIGABRT. Until then whatever the program prints reaches the terminal
// directly; meanwhile standard output and error, where they lead to this terminal, are
// held and written out after it is given back. While the terminal is too small for the
// screen the machine waits, and keys typed at the message answer nothing.
class TerminalFrontEnd : public sim::FrontEnd {
public:
    struct Options {
        int input_fd = 0;
        int output_fd = 1;
        const char* terminal_type = nullptr;  // null: $TERM
        bool pace_to_wall_clock = true;       // off only to measure drawing alone
    };

    // `machine` as it was powered on: what counts as the screen not yet taken over.
    TerminalFrontEnd(const sim::Machine& machine, Options options);
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    // False, with the reason, when curses cannot drive a terminal of this type.
    static bool usable(const char* terminal_type, std::string& why);

    // Waiting: the screen drawn now, then the next key, however long it takes. Not
    // waiting: a frame if one is due, and a key only if one was typed already.
    std::optional<uint16_t> key_wanted(sim::Machine& machine, bool waiting) override;
    // Sleeps while virtual time runs ahead of the wall clock, and draws a frame when one is
    // due, typing into the BIOS buffer the keys pressed since the last one.
    void time_passed(sim::Machine& machine) override;

    // Gives the terminal back now (also done at the end of the process): curses left, the
    // held output written out.
    void give_back();

private:
    struct Session;  // the terminal while taken over
    struct Shown {
        std::array<uint8_t, TEXT_PAGE_BYTES> page{};
        uint16_t cursor_pos = 0;
        uint16_t cursor_type = 0;
        bool monochrome = false;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown_of(const sim::Machine& machine);

    void take_over();
    void frame(sim::Machine& machine, uint64_t wall_ns);
    void draw(const Shown& shown, bool force);
    void send(const char* sequence);
    void wait_for_room();
    std::optional<uint16_t> read_key(bool block);
    void read_typed_keys();
    void deliver_typed_keys(sim::Machine& machine);

    Options options_;
    Shown at_power_on_;
    Shown drawn_;
    bool drawn_once_ = false;
    bool taken_over_ = false;
    RefreshSchedule refresh_;
    WallClockPacer pacer_;
    Big5Decoder big5_;
    std::deque<uint16_t> typed_;
    std::unique_ptr<Session> session_;
};

}  // namespace host
