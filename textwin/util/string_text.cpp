// Blank-handling string utilities over the shared text buffer, and the kept repeat string.
#include "textwin/util/string_text.h"

#include <stdlib.h>
#include <string.h>

char text_buffer[TEXT_BUFFER_BYTES];

namespace {

constexpr char BLANK = ' ';
constexpr size_t TEXT_BUFFER_LONGEST = TEXT_BUFFER_BYTES - 1;

char* repeated = nullptr;

size_t cut_length(size_t length) { return length < TEXT_BUFFER_LONGEST ? length : TEXT_BUFFER_LONGEST; }

// The length of `text` without its trailing blanks.
size_t trimmed_length(const char* text) {
    size_t end = strlen(text);
    while (end > 0 && text[end - 1] == BLANK) --end;
    return end;
}

size_t leading_blanks(const char* text) {
    size_t start = 0;
    while (text[start] == BLANK) ++start;
    return start;
}

const char* copy_into_buffer(const char* from, size_t length) {
    length = cut_length(length);
    memcpy(text_buffer, from, length);
    text_buffer[length] = '\0';
    return text_buffer;
}

}  // namespace

const char* left_justify(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = cut_length(strlen(text));
    memset(text_buffer, BLANK, length);
    text_buffer[length] = '\0';
    const char* start = text + leading_blanks(text);
    const size_t moved = strlen(start);
    memcpy(text_buffer, start, moved < length ? moved : length);
    return text_buffer;
}

const char* trim_right(const char* text) {
    if (text == nullptr) return nullptr;
    return copy_into_buffer(text, trimmed_length(text));
}

const char* trim_both(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t end = trimmed_length(text);
    // An all-blank text trims to nothing: its leading blanks run past the trimmed end.
    const size_t start = end == 0 ? 0 : leading_blanks(text);
    return copy_into_buffer(text + start, end - start);
}

const char* strip_blanks(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    for (; *text != '\0' && length < TEXT_BUFFER_LONGEST; ++text)
        if (*text != BLANK) text_buffer[length++] = *text;
    text_buffer[length] = '\0';
    return text_buffer;
}

const char* last_nonblank(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t end = trimmed_length(text);
    return end == 0 ? nullptr : text + end - 1;
}

const char* find_any(const char* text, const char* set) {
    if (text == nullptr || set == nullptr) return nullptr;
    return strpbrk(text, set);
}

const char* repeat_char(char ch, int16_t n) {
    free(repeated);
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    repeated = static_cast<char*>(calloc(count + 1, 1));
    if (repeated != nullptr) memset(repeated, ch, count);
    return repeated;
}

int16_t swap_strings(char* a, char* b) {
    if (a == nullptr || b == nullptr) return -1;
    if (a == b) return 0;
    const size_t bytes = strlen(a) + 1;
    char* copy = static_cast<char*>(malloc(bytes));
    if (copy == nullptr) return 1;
    memcpy(copy, a, bytes);
    strcpy(a, b);
    memcpy(b, copy, bytes);
    free(copy);
    return 0;
}
