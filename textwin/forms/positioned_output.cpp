// Output at fixed places and through the BIOS teletype.
#include "textwin/forms/positioned_output.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "pc/pc.h"
#include "textwin/bios_video.h"
#include "textwin/screen.h"
#include "textwin/window.h"

namespace {

constexpr size_t NUMBER_TEXT_BYTES = 32;  // the longest 32-bit decimal with room to spare

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

void teletype(uint8_t ch) { vid_tty_char(ch, 0); }

}  // namespace

void win_put_nstr(int16_t row, int16_t col, const char* text, int16_t n, int16_t attr) {
    const Window* w = current_window;
    if (w == nullptr || text == nullptr) return;
    const size_t length = strlen(text);
    const int16_t count = n < 0 ? 0 : (static_cast<size_t>(n) < length ? n : static_cast<int16_t>(length));
    const int16_t r = sum(row, w->inner_top);
    const int16_t c = sum(col, w->inner_left);
    for (int16_t i = 0; i < count; ++i) vid_put_cell(r, sum(c, i), text[i], attr);
}

void win_put_nstr_plain(int16_t row, int16_t col, const char* text, int16_t n) {
    if (current_window != nullptr) win_put_nstr(row, col, text, n, current_window->attr);
}

void win_put_str(int16_t row, int16_t col, const char* text) {
    if (current_window != nullptr) win_put_str_attr(row, col, text, current_window->attr);
}

void win_put_str_attr(int16_t row, int16_t col, const char* text, int16_t attr) {
    const Window* w = current_window;
    if (w == nullptr) return;
    vid_put_string(sum(row, w->inner_top), sum(col, w->inner_left), text, attr);
}

void win_put_char(int16_t row, int16_t col, int16_t ch, int16_t attr) {
    const Window* w = current_window;
    if (w == nullptr) return;
    vid_put_cell(sum(row, w->inner_top), sum(col, w->inner_left), ch, attr);
}

void put_int(int16_t row, int16_t col, int16_t value, int16_t attr) {
    char text[NUMBER_TEXT_BYTES];
    snprintf(text, sizeof text, "%d", value);
    vid_put_string(row, col, text, attr);
}

void put_long(int16_t row, int16_t col, int32_t value, int16_t attr) {
    char text[NUMBER_TEXT_BYTES];
    snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    vid_put_string(row, col, text, attr);
}

void put_real(int16_t row, int16_t col, double value, int16_t digits, int16_t attr) {
    char text[PUT_FORMAT_BUFFER_SIZE];
    // Text past the buffer is cut; a failed conversion writes nothing.
    if (snprintf(text, sizeof text, "%.*g", digits, value) < 0) return;
    vid_put_string(row, col, text, attr);
}

void put_printf(int16_t row, int16_t col, int16_t attr, const char* format, ...) {
    char text[PUT_FORMAT_BUFFER_SIZE] = "";
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    vid_put_string(row, col, text, attr);
}

int tty_printf(const char* format, ...) {
    char text[PUT_FORMAT_BUFFER_SIZE] = "";
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int sent = 0;
    for (; text[sent] != '\0'; ++sent) teletype(static_cast<uint8_t>(text[sent]));
    return sent;
}

void tty_putc(int16_t ch) { teletype(static_cast<uint8_t>(ch)); }
