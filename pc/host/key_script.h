// Key scripts (TARNWICK_SIM_KEYS, or a headless run's standard input): text in which each
// character stands for its key on a US keyboard and <Name> or <0xHHHH> names any other,
// turned into BIOS key words (scan code high, ASCII low).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct KeyName {
    const char* name;  // as written between the brackets; matched without regard to case
    uint16_t key_word;
};

// Every name a script may write in brackets, besides the raw <0xHHHH>.
std::span<const KeyName> key_names();

// The key word that typing `byte` gives: US keyboard scan codes for ASCII (a line feed is
// Enter), scan code 0 with the byte itself for 0x80 and above.
uint16_t key_for_byte(uint8_t byte);

struct KeyScriptError {
    size_t offset = 0;    // of the '<' that opens the bad name, counted in bytes from 0
    std::string message;  // "unknown key name <...> at offset N; accepted: <Enter> ..."
};

// Reads a script a byte at a time, so that a stream can be parsed as it arrives: a
// bracketed name split over two reads is held until its end is seen.
class KeyScriptParser {
public:
    // Appends the keys that `byte` completes. False for a bracketed word that names no key.
    bool feed(char byte, std::vector<uint16_t>& keys, KeyScriptError& error);
    // The script has ended: a '<' still open was not a name, and is typed as written.
    void finish(std::vector<uint16_t>& keys);

private:
    void type_literally(std::string_view text, std::vector<uint16_t>& keys);

    std::string open_word_;  // "<" and the name characters after it, while undecided
    size_t open_offset_ = 0;
    size_t offset_ = 0;      // bytes fed so far
    bool after_cr_ = false;  // a line feed right after a carriage return is the same Enter
};

// The whole script at once. False (with `keys` holding the keys before the error) for a
// bracketed word that names no key.
bool parse_key_script(std::string_view text, std::vector<uint16_t>& keys, KeyScriptError& error);

}  // namespace host
