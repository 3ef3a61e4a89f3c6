// The card's state file, what its flash chip keeps besides its array: "sdp=on|off" and
// "boot-blocks-locked=none|low|high|both", a line each, and "mode=read|id" (id: an earlier
// run or a warm reset left the chip showing its ID codes; a file without the line means
// read); each key once, blank lines and lines starting with '#' aside. Read from bytes and
// written as a text here; the file itself is each home's (CARD.state on Linux, pc/sim/card;
// NAME.STA in TWSIM, tools/twsim). Plain C++ (<stddef.h>, <stdint.h>, snprintf), so TWSIM
// carries it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/sim/devices/flash_chip.h"

namespace sim {

// What a state file holds, for the end of a message that refuses one.
inline constexpr char CARD_STATE_ACCEPTS[] =
    "it holds the lines sdp=on|off and boot-blocks-locked=none|low|high|both, and may hold mode=read|id";

// No line that means anything is longer; a longer one is kept only this far.
constexpr size_t CARD_STATE_LINE_KEPT_CHARS = 256;
// Holds any complaint, its quoted line included.
constexpr size_t CARD_STATE_COMPLAINT_BYTES = 320;
// Holds the text of any state.
constexpr size_t CARD_STATE_TEXT_BYTES = 128;

// A state file read from its bytes, given in as many pieces as they come in.
class CardStateReader {
public:
    void take(const char* bytes, size_t size);
    // After the last byte: true with `state` set as the file says; false with complaint()
    // and `state` as it was.
    bool finish(FlashNonVolatile& state);
    // What is wrong with the file, for "the card state file NAME: COMPLAINT; ACCEPTS": the
    // first line that cannot be used or sets a key again (quoted, cut short and its control
    // bytes shown as \xHH), or a line it lacks. Empty while nothing is wrong.
    const char* complaint() const { return complaint_; }

private:
    void end_line();

    char line_[CARD_STATE_LINE_KEPT_CHARS] = {};
    size_t line_size_ = 0;
    bool line_started_ = false;
    bool line_cut_ = false;  // more followed than was kept
    uint32_t number_ = 0;    // of the lines ended so far
    // The line that set each key, 0 while none has.
    uint32_t sdp_line_ = 0, locks_line_ = 0, mode_line_ = 0;
    FlashNonVolatile read_{false, 0, false};
    char complaint_[CARD_STATE_COMPLAINT_BYTES] = {};
};

// The whole text of a state file that says `state`; its length.
size_t format_card_state(const FlashNonVolatile& state, char (&text)[CARD_STATE_TEXT_BYTES]);

}  // namespace sim
