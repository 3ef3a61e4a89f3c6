// Key scripts (TARNWICK_SIM_KEYS, or a headless run's standard input): text in which each
// character stands for its key on a US keyboard and <Name> or <0xHHHH> names any other,
// turned into BIOS key words (scan code high, ASCII low). <Delay:N> makes the next key come
// N milliseconds of virtual time after the one before, whether or not the program waits for
// it: a key pressed while the program works (Esc during a verification).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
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

struct ScriptKey {
    ScriptKey(uint16_t word = 0, uint32_t delay = 0) : key_word(word), delay_ms(delay) {}
    uint16_t key_word;
    uint32_t delay_ms;  // 0: typed when the program waits for a key
    bool operator==(const ScriptKey&) const = default;
};
void PrintTo(const ScriptKey& key, std::ostream* os);

// The longest <Delay:N>: ten minutes.
constexpr uint32_t KEY_DELAY_MAX_MS = 600'000;

struct KeyScriptError {
    size_t offset = 0;    // of the '<' that opens the bad name, counted in bytes from 0
    std::string message;  // "unknown key name <...> at offset N; accepted: <Enter> ..."
};

// Reads a script a byte at a time, so that a stream can be parsed as it arrives: a
// bracketed name split over two reads is held until its end is seen.
class KeyScriptParser {
public:
    // Appends the keys that `byte` completes. False for a bracketed word that names no key.
    bool feed(char byte, std::vector<ScriptKey>& keys, KeyScriptError& error);
    // The script has ended: a '<' still open was not a name, and is typed as written; a
    // delay with no key after it delays nothing.
    void finish(std::vector<ScriptKey>& keys);

private:
    void type(uint16_t key_word, std::vector<ScriptKey>& keys);
    void type_literally(std::string_view text, std::vector<ScriptKey>& keys);

    std::string open_word_;  // "<" and the name characters after it, while undecided
    size_t open_offset_ = 0;
    size_t offset_ = 0;      // bytes fed so far
    bool after_cr_ = false;  // a line feed right after a carriage return is the same Enter
    uint32_t delay_ms_ = 0;  // for the next key
};

// The whole script at once. False (with `keys` holding the keys before the error) for a
// bracketed word that names no key.
bool parse_key_script(std::string_view text, std::vector<ScriptKey>& keys, KeyScriptError& error);

}  // namespace host
