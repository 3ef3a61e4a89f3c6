// Keys from a terminal as BIOS key words: the keys a terminal sends as sequences (named by
// terminfo, with xterm's sequences for the Ctrl-modified ones), characters typed as they
// are, and Esc with a letter as Alt and the letter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace host {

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

}  // namespace host
