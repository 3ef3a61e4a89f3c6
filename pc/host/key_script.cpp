// Key scripts to BIOS key words.
#include "pc/host/key_script.h"

#include <array>
#include <cstdio>
#include <optional>

namespace host {

namespace {

constexpr KeyName KEY_NAMES[] = {
    {"Enter", 0x1C0D},   {"Esc", 0x011B},     {"Tab", 0x0F09},     {"Space", 0x3920},
    {"Bksp", 0x0E08},    {"Up", 0x4800},      {"Down", 0x5000},    {"Left", 0x4B00},
    {"Right", 0x4D00},   {"Home", 0x4700},    {"End", 0x4F00},     {"Ins", 0x5200},
    {"Del", 0x5300},     {"PgUp", 0x4900},    {"PgDn", 0x5100},    {"F1", 0x3B00},
    {"F2", 0x3C00},      {"F3", 0x3D00},      {"F4", 0x3E00},      {"F5", 0x3F00},
    {"F6", 0x4000},      {"F7", 0x4100},      {"F8", 0x4200},      {"F9", 0x4300},
    {"F10", 0x4400},     {"C-Left", 0x7300},  {"C-Right", 0x7400}, {"C-Home", 0x7700},
    {"C-End", 0x7500},   {"C-Y", 0x1519},     {"C-J", 0x240A},     {"A-X", 0x2D00},
};

// What the BIOS puts in the buffer for each ASCII byte typed on a US keyboard: the key's
// scan code and the byte. Control bytes come from their Ctrl combinations, except those
// that have a key of their own (Backspace, Tab, Enter, Esc); a line feed is Enter too.
constexpr std::array<uint16_t, 128> ASCII_KEYS = {
    0x0300, 0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,  // NUL ^A-^G
    0x0E08, 0x0F09, 0x1C0D, 0x250B, 0x260C, 0x1C0D, 0x310E, 0x180F,  // BS TAB LF ^K ^L CR ^N ^O
    0x1910, 0x1011, 0x1312, 0x1F13, 0x1414, 0x1615, 0x2F16, 0x1117,  // ^P-^W
    0x2D18, 0x1519, 0x2C1A, 0x011B, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F,  // ^X ^Y ^Z ESC ^\ ^] ^^ ^_
    0x3920, 0x0221, 0x2822, 0x0423, 0x0524, 0x0625, 0x0826, 0x2827,  //   ! " # $ % & '
    0x0A28, 0x0B29, 0x092A, 0x0D2B, 0x332C, 0x0C2D, 0x342E, 0x352F,  // ( ) * + , - . /
    0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837,  // 0-7
    0x0938, 0x0A39, 0x273A, 0x273B, 0x333C, 0x0D3D, 0x343E, 0x353F,  // 8 9 : ; < = > ?
    0x0340, 0x1E41, 0x3042, 0x2E43, 0x2044, 0x1245, 0x2146, 0x2247,  // @ A-G
    0x2348, 0x1749, 0x244A, 0x254B, 0x264C, 0x324D, 0x314E, 0x184F,  // H-O
    0x1950, 0x1051, 0x1352, 0x1F53, 0x1454, 0x1655, 0x2F56, 0x1157,  // P-W
    0x2D58, 0x1559, 0x2C5A, 0x1A5B, 0x2B5C, 0x1B5D, 0x075E, 0x0C5F,  // X Y Z [ \ ] ^ _
    0x2960, 0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166, 0x2267,  // ` a-g
    0x2368, 0x1769, 0x246A, 0x256B, 0x266C, 0x326D, 0x316E, 0x186F,  // h-o
    0x1970, 0x1071, 0x1372, 0x1F73, 0x1474, 0x1675, 0x2F76, 0x1177,  // p-w
    0x2D78, 0x1579, 0x2C7A, 0x1A7B, 0x2B7C, 0x1B7D, 0x297E, 0x0E7F,  // x y z { | } ~ DEL
};

constexpr std::string_view RAW_KEY_PREFIX = "0x";
constexpr size_t RAW_KEY_DIGITS = 4;

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == ':';
}

constexpr std::string_view DELAY_PREFIX = "Delay:";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::optional<uint16_t> raw_key(std::string_view word) {
    if (word.size() != RAW_KEY_PREFIX.size() + RAW_KEY_DIGITS ||
        !same_name(word.substr(0, RAW_KEY_PREFIX.size()), RAW_KEY_PREFIX))
        return std::nullopt;
    uint16_t value = 0;
    for (char c : word.substr(RAW_KEY_PREFIX.size())) {
        c = lower(c);
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        value = uint16_t(value << 4 | digit);
    }
    return value;
}

// <Delay:N>, N in milliseconds from 1 to KEY_DELAY_MAX_MS.
std::optional<uint32_t> delay_of(std::string_view word) {
    if (word.size() <= DELAY_PREFIX.size() || !same_name(word.substr(0, DELAY_PREFIX.size()), DELAY_PREFIX))
        return std::nullopt;
    uint64_t ms = 0;
    for (char c : word.substr(DELAY_PREFIX.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + uint64_t(c - '0');
        if (ms > KEY_DELAY_MAX_MS) return std::nullopt;
    }
    if (ms == 0) return std::nullopt;
    return uint32_t(ms);
}

std::optional<uint16_t> named_key(std::string_view word) {
    for (const KeyName& entry : KEY_NAMES)
        if (same_name(word, entry.name)) return entry.key_word;
    return raw_key(word);
}

std::string unknown_name_message(std::string_view word, size_t offset) {
    std::string message;
    message.append("<").append(word).append("> at offset ").append(std::to_string(offset));
    message.append(" names no key; accepted:");
    for (const KeyName& entry : KEY_NAMES) message.append(" <").append(entry.name).append(">");
    message.append(" <").append(RAW_KEY_PREFIX).append("HHHH> (");
    message.append(std::to_string(RAW_KEY_DIGITS)).append(" hex digits)");
    message.append(", <").append(DELAY_PREFIX).append("N> (N ms, 1 to ");
    message.append(std::to_string(KEY_DELAY_MAX_MS)).append(")");
    message.append(", any other character for its own key");
    return message;
}

}  // namespace

std::span<const KeyName> key_names() { return KEY_NAMES; }

void PrintTo(const ScriptKey& key, std::ostream* os) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%04X", key.key_word);
    *os << text;
    if (key.delay_ms) *os << " after " << key.delay_ms << " ms";
}

uint16_t key_for_byte(uint8_t byte) { return byte < ASCII_KEYS.size() ? ASCII_KEYS[byte] : byte; }

void KeyScriptParser::type(uint16_t key_word, std::vector<ScriptKey>& keys) {
    keys.emplace_back(key_word, delay_ms_);
    delay_ms_ = 0;
}

bool KeyScriptParser::feed(char byte, std::vector<ScriptKey>& keys, KeyScriptError& error) {
    const size_t at = offset_++;
    const bool after_cr = after_cr_;
    after_cr_ = false;

    if (!open_word_.empty()) {
        if (is_name_char(byte)) {
            open_word_ += byte;
            return true;
        }
        if (byte == '>' && open_word_.size() > 1) {
            const std::string_view word = std::string_view(open_word_).substr(1);
            if (const std::optional<uint32_t> delay = delay_of(word)) {
                delay_ms_ = *delay;
                open_word_.clear();
                return true;
            }
            const std::optional<uint16_t> key = named_key(word);
            if (!key) {
                error = {open_offset_, unknown_name_message(word, open_offset_)};
                open_word_.clear();
                return false;
            }
            type(*key, keys);
            open_word_.clear();
            return true;
        }
        type_literally(open_word_, keys);
        open_word_.clear();
    }

    if (byte == '<') {
        open_word_.push_back(byte);
        open_offset_ = at;
        return true;
    }
    if (byte == '\n' && after_cr) return true;
    after_cr_ = byte == '\r';
    type(key_for_byte(uint8_t(byte)), keys);
    return true;
}

void KeyScriptParser::finish(std::vector<ScriptKey>& keys) {
    type_literally(open_word_, keys);
    open_word_.clear();
    after_cr_ = false;
    delay_ms_ = 0;
}

void KeyScriptParser::type_literally(std::string_view text, std::vector<ScriptKey>& keys) {
    for (char c : text) type(key_for_byte(uint8_t(c)), keys);
}

bool parse_key_script(std::string_view text, std::vector<ScriptKey>& keys, KeyScriptError& error) {
    KeyScriptParser parser;
    for (char c : text)
        if (!parser.feed(c, keys, error)) return false;
    parser.finish(keys);
    return true;
}

}  // namespace host
