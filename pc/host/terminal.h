// The terminal front end: the simulated PC's 80x25 text screen drawn with ncursesw while the
// program has it taken over, keys read from the terminal as BIOS key words, virtual time
// paced to the wall clock, and the terminal given back as it was however the process ends.
// Its parts each have their file: terminal_keys, terminal_look (colours and cursor),
// terminal_pacing and terminal_give_back; this one takes the terminal over and draws.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "pc/host/big5.h"
#include "pc/host/screen_text.h"
#include "pc/host/terminal_pacing.h"
#include "pc/sim/board/front_end.h"

namespace sim {
class Machine;
}

namespace host {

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
