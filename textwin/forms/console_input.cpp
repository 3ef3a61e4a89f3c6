// A window as a console.
#include "textwin/forms/console_input.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_output.h"

uint8_t esc_cancels_input = 0;

namespace {

constexpr char NO_PICTURE[] = "";
constexpr int16_t CONSOLE_READ_FAILED = -1;

int16_t rest_of_row(const Window* w) { return static_cast<int16_t>(w->inner_right - w->cursor_col + 1); }

int16_t edit_at_cursor(Window* w, char* buffer) {
    const int16_t result =
        text_edit(w->cursor_row, w->cursor_col, buffer, NO_PICTURE, rest_of_row(w), w->attr, 0);
    window_newline();
    return result;
}

char* read_line(char* buffer) {
    const size_t capacity = strlen(buffer);
    if (fgets(buffer, static_cast<int>(capacity + 1), stdin) == nullptr) return nullptr;
    const size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') {
        buffer[length - 1] = '\0';
        return buffer;
    }
    // One call reads one line: what did not fit is not left for the next read.
    for (int ch = fgetc(stdin); ch != EOF && ch != '\n'; ch = fgetc(stdin)) {
    }
    return buffer;
}

bool is_blank(char ch) { return ch == ' '; }

// Past the word a conversion read, to the blank after it.
const char* past_word(const char* at) {
    while (is_blank(*at)) ++at;
    while (*at != '\0' && !is_blank(*at)) ++at;
    return at;
}

}  // namespace

void input_esc_on() { esc_cancels_input = 1; }

void input_esc_off() { esc_cancels_input = 0; }

int win_puts(const char* text) {
    if (text == nullptr) text = "";
    if (current_window == nullptr) return puts(text);
    const int written = window_printf("%s", text);
    window_newline();
    return written;
}

char* win_gets(char* buffer) {
    if (buffer == nullptr || buffer[0] == '\0') return nullptr;
    Window* const w = current_window;
    if (w == nullptr) return read_line(buffer);
    return edit_at_cursor(w, buffer) == EDIT_CANCEL ? nullptr : buffer;
}

int16_t win_scanf(const char* format, ...) {
    if (format == nullptr || format[0] == '\0') return CONSOLE_READ_FAILED;
    char line[CONSOLE_LINE_CHARS + 1];
    int read;
    Window* const w = current_window;
    if (w != nullptr) {
        memset(line, ' ', CONSOLE_LINE_CHARS);
        line[CONSOLE_LINE_CHARS] = '\0';
        read = edit_at_cursor(w, line);
    } else {
        line[0] = '\0';
        read = scanf("%256s", line);
    }
    if (read == CONSOLE_READ_FAILED && (w == nullptr || esc_cancels_input != 0))
        return CONSOLE_READ_FAILED;

    // The tokenizer cuts its string: it gets a copy, so a caller's literal stays untouched.
    char pieces[CONSOLE_LINE_CHARS + 1];
    strncpy(pieces, format, CONSOLE_LINE_CHARS);
    pieces[CONSOLE_LINE_CHARS] = '\0';
    char* piece = strtok(pieces, "% ");
    // Text before the first conversion is no conversion.
    if (piece != nullptr && format[0] != '%' && format[0] != ' ') piece = strtok(nullptr, "%");

    const char* at = line;
    while (is_blank(*at)) ++at;
    int16_t processed = 0;
    int converted = 0;
    bool any_conversion = false;
    va_list args;
    va_start(args, format);
    for (void* target; piece != nullptr && (target = va_arg(args, void*)) != nullptr;
         piece = strtok(nullptr, " %")) {
        char conversion[CONSOLE_LINE_CHARS + 2];
        snprintf(conversion, sizeof conversion, "%c%s", '%', piece);
        converted = sscanf(at, conversion, target);
        any_conversion = true;
        if (converted == EOF) break;
        at = past_word(at);
        ++processed;
    }
    va_end(args);
    if ((any_conversion && converted == EOF) || (!any_conversion && read == CONSOLE_READ_FAILED))
        return CONSOLE_READ_FAILED;
    return processed;
}
