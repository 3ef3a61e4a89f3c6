// The terminal's keys and characters to BIOS key words.
#include "pc/host/terminal_keys.h"

#include "pc/host/key_script.h"
#include "pc/host/screen_text.h"

namespace host {

namespace {

// Turns what a terminal delivers into 16-bit key words, scan code in the high byte and character
// in the low. Keys sent as sequences are listed in a table that pairs a capability with a key
// name, and key_word_named finds the word for such a name. Single characters go through
// key_word_for_character, a letter typed after Esc through alt_key_word. Input without a key word
// gives nullopt.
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

constexpr char32_t DEL = 0x7F;
constexpr char32_t LINE_FEED = 0x0A;

}  // namespace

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
    // LF and DEL are below 0x80 too, so their tests have to come first.
    if (typed < 0x80) return key_for_byte(uint8_t(typed));
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (cp437_code_point(uint8_t(byte)) == typed) return key_for_byte(uint8_t(byte));
    return std::nullopt;
}

std::optional<uint16_t> alt_key_word(char32_t typed) {
    const bool letter = (typed >= 'a' && typed <= 'z') || (typed >= 'A' && typed <= 'Z');
    if (!letter) return std::nullopt;
    // Clearing the low byte leaves the scan code alone: 'a' is 0x1E61 and 'A' 0x1E41, so both give
    // 0x1E00.
    return uint16_t(key_for_byte(uint8_t(typed)) & 0xFF00);
}

}  // namespace host
