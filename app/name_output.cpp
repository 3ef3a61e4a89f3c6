// File names in the program's windows.
#include "app/name_output.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "textwin/window_output.h"

namespace {

constexpr char CONTROL_SHOWN = '?';
constexpr uint8_t FIRST_PRINTABLE = 0x20;
constexpr size_t PIECE_CHARS = 32;  // written a piece at a time: no copy of a whole path

// `length` characters of `text` into the window; a name's control characters as '?'.
void put(const char* text, size_t length, bool is_name) {
    char piece[PIECE_CHARS + 1];
    while (length > 0) {
        size_t n = 0;
        for (; n < PIECE_CHARS && n < length; ++n)
            piece[n] = is_name && uint8_t(text[n]) < FIRST_PRINTABLE ? CONTROL_SHOWN : text[n];
        piece[n] = '\0';
        window_printf("%s", piece);
        text += n;
        length -= n;
    }
}

}  // namespace

void print_name(const char* name) { put(name, strlen(name), true); }

void print_naming(const char* text, const char* name, const char* second_name) {
    const char* const names[] = {name, second_name};
    size_t next = 0;
    for (const char* mark = strchr(text, '%'); mark != nullptr; mark = strchr(text, '%')) {
        const bool names_one = mark[1] == 's' && next < 2 && names[next] != nullptr;
        put(text, size_t(mark - text) + (names_one ? 0 : 1), false);
        text = mark + 1;
        if (names_one) {
            print_name(names[next++]);
            ++text;
        }
    }
    put(text, strlen(text), false);
}
