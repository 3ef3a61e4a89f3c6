// The card state file's lines, read and written.
#include "pc/sim/devices/card_state.h"

#include <stdio.h>
#include <string.h>

namespace sim {

namespace {

struct LockName {
    const char* name;
    uint8_t blocks;
};
constexpr LockName LOCK_NAMES[] = {
    {"none", 0},
    {"low", FLASH_BOOT_BLOCK_LOW},
    {"high", FLASH_BOOT_BLOCK_HIGH},
    {"both", FLASH_BOOT_BLOCK_LOW | FLASH_BOOT_BLOCK_HIGH},
};
constexpr char KEY_SDP[] = "sdp";
constexpr char KEY_LOCKS[] = "boot-blocks-locked";
constexpr char KEY_MODE[] = "mode";
// A line quoted in a message: enough to find it, never a flood, nothing that moves a terminal.
constexpr size_t QUOTE_CHARS = 60;
// The quote marks, every character as \xHH, the "..." and the terminator.
constexpr size_t QUOTE_BYTES = 2 + QUOTE_CHARS * 4 + 3 + 1;

// Whether the `size` bytes at `text` are `word`.
bool is(const char* text, size_t size, const char* word) { return strlen(word) == size && memcmp(text, word, size) == 0; }

// At most QUOTE_CHARS of the line, control bytes as \xHH, "..." where it goes on.
void quote(const char* text, size_t size, bool cut, char (&quoted)[QUOTE_BYTES]) {
    size_t at = 0;
    quoted[at++] = '"';
    for (size_t i = 0; i < size && i < QUOTE_CHARS; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) at += size_t(snprintf(quoted + at, sizeof quoted - at, "\\x%02X", c));
        else quoted[at++] = char(c);
    }
    quoted[at++] = '"';
    quoted[at] = '\0';
    if (cut || size > QUOTE_CHARS) strcpy(quoted + at, "...");
}

}  // namespace

void CardStateReader::take(const char* bytes, size_t size) {
    for (size_t i = 0; i < size && complaint_[0] == '\0'; ++i) {
        line_started_ = true;
        // The line feed is kept with the line: a line that fills the room has no room for it.
        if (line_size_ == sizeof line_) line_cut_ = true;
        if (bytes[i] == '\n') {
            end_line();
            continue;
        }
        if (line_size_ < sizeof line_) line_[line_size_++] = bytes[i];
    }
}

bool CardStateReader::finish(FlashNonVolatile& state) {
    if (line_started_ && complaint_[0] == '\0') end_line();
    if (complaint_[0] == '\0' && (sdp_line_ == 0 || locks_line_ == 0)) strcpy(complaint_, "lacks a line");
    if (complaint_[0] != '\0') return false;
    state = read_;
    return true;
}

void CardStateReader::end_line() {
    ++number_;
    size_t size = line_size_;
    const bool cut = line_cut_;
    line_size_ = 0;
    line_started_ = line_cut_ = false;
    while (size > 0 && line_[size - 1] == '\r') --size;
    if (size == 0 || line_[0] == '#') return;
    size_t key_size = 0;
    while (key_size < size && line_[key_size] != '=') ++key_size;
    const char* value = line_ + (key_size < size ? key_size + 1 : size);
    const size_t value_size = size_t(line_ + size - value);
    uint32_t* set_on = nullptr;
    if (!cut && is(line_, key_size, KEY_SDP) && (is(value, value_size, "on") || is(value, value_size, "off"))) {
        read_.sdp_enabled = is(value, value_size, "on");
        set_on = &sdp_line_;
    }
    for (const LockName& l : LOCK_NAMES)
        if (!cut && is(line_, key_size, KEY_LOCKS) && is(value, value_size, l.name)) {
            read_.boot_blocks_locked = l.blocks;
            set_on = &locks_line_;
        }
    if (!cut && is(line_, key_size, KEY_MODE) && (is(value, value_size, "read") || is(value, value_size, "id"))) {
        read_.id_mode = is(value, value_size, "id");
        set_on = &mode_line_;
    }
    if (set_on != nullptr && *set_on == 0) {
        *set_on = number_;
        return;
    }
    char quoted[QUOTE_BYTES];
    quote(line_, size, cut, quoted);
    if (set_on == nullptr)
        snprintf(complaint_, sizeof complaint_, "line %lu (%s) cannot be used", static_cast<unsigned long>(number_),
                 quoted);
    else
        snprintf(complaint_, sizeof complaint_, "line %lu (%s) sets %.*s again, after line %lu",
                 static_cast<unsigned long>(number_), quoted, int(key_size), line_, static_cast<unsigned long>(*set_on));
}

size_t format_card_state(const FlashNonVolatile& state, char (&text)[CARD_STATE_TEXT_BYTES]) {
    const char* locks = LOCK_NAMES[0].name;
    for (const LockName& l : LOCK_NAMES)
        if (l.blocks == state.boot_blocks_locked) locks = l.name;
    const int length = snprintf(text, sizeof text,
                                "# the card's flash chip, what it keeps besides its array\n"
                                "%s=%s\n%s=%s\n%s=%s\n",
                                KEY_SDP, state.sdp_enabled ? "on" : "off", KEY_LOCKS, locks, KEY_MODE,
                                state.id_mode ? "id" : "read");
    return length > 0 ? size_t(length) : 0;
}

}  // namespace sim
