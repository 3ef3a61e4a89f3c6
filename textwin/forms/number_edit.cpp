// Number editors and the range message.
#include "textwin/forms/number_edit.h"

#include <stdio.h>
#include <stdlib.h>

#include "textwin/big5_texts.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/box_place.h"
#include "textwin/forms/text_edit.h"
#include "textwin/screen.h"
#include "textwin/screen_save.h"
#include "textwin/window.h"

const char* range_label = "valid range";

namespace {

constexpr char CHAR_BELL = 0x07;
constexpr int16_t RANGE_ERROR_ROW = VID_ROWS - 1;
constexpr int16_t RANGE_ERROR_ATTR = 0x70;
// One byte more than text_edit takes: a value whose text outgrows the editor is refused
// whole rather than cut to fit.
constexpr size_t NUMBER_TEXT_BYTES = EDIT_BUFFER_CHARS + 2;
constexpr size_t ROW_TEXT_BYTES = VID_COLUMNS + 1;
// A byte past the row as well: a double-byte character that the row's end cuts then shows
// as one, to be dropped whole.
constexpr size_t RANGE_TEXT_BYTES = VID_COLUMNS + 2;

int16_t sum(int a, int b) { return static_cast<int16_t>(a + b); }

struct IntNumber {
    int16_t* value;
    int16_t min, max, width;

    void format(char* text, size_t size) const {
        // Right-aligned in the width, held to what the buffer takes.
        const int shown = width < 0 ? 0 : (width < int(size) ? width : int(size) - 1);
        snprintf(text, size, "%*d", shown, *value);
    }
    // Compared before narrowing: 70000 is out of range, not 4464.
    bool take(const char* text) const {
        const long number = strtol(text, nullptr, 10);
        if (number < min || number > max) return false;
        *value = static_cast<int16_t>(number);
        return true;
    }
    void format_range(char* message, size_t size) const {
        snprintf(message, size, "%s %d <==> %d", range_label, min, max);
    }
};

struct RealNumber {
    double* value;
    double min, max;
    int16_t width, decimals;

    void format(char* text, size_t size) const {
        snprintf(text, size, "%*.*f", width, decimals, *value);
    }
    bool take(const char* text) const {
        const double number = strtod(text, nullptr);
        if (!(number >= min && number <= max)) return false;
        *value = number;
        return true;
    }
    void format_range(char* message, size_t size) const {
        snprintf(message, size, "%s %*.*f <==> %*.*f", range_label, width, decimals, min, width,
                 decimals, max);
    }
};

template <class Number>
int16_t edit_number(int16_t row, int16_t col, const char* picture, int16_t width, int16_t attr,
                    const Number& number) {
    char text[NUMBER_TEXT_BYTES];
    int16_t result;
    for (;;) {
        number.format(text, sizeof text);
        result = text_edit(row, col, text, picture, width, attr, 1);
        if (result < 0) return result;
        if (number.take(text)) break;
        char message[ROW_TEXT_BYTES];
        number.format_range(message, sizeof message);
        range_error(message);
    }
    // In the attribute that text_edit gave the field back.
    number.format(text, sizeof text);
    vid_put_string(row, col, text, static_cast<int16_t>(vid_get_cell(row, col) >> 8));
    cursor_park();
    return result;
}

}  // namespace

int16_t int_edit(int16_t row, int16_t col, int16_t* value, const char* picture, int16_t min,
                 int16_t max, int16_t width, int16_t attr) {
    if (value == nullptr) return EDIT_CANCEL;
    return edit_number(row, col, picture, width, attr, IntNumber{value, min, max, width});
}

int16_t real_edit(int16_t row, int16_t col, double* value, const char* picture, double min,
                  double max, int16_t width, int16_t decimals, int16_t attr) {
    if (value == nullptr) return EDIT_CANCEL;
    return edit_number(row, col, picture, width, attr, RealNumber{value, min, max, width, decimals});
}

void range_error(const char* message) {
    char text[RANGE_TEXT_BYTES];
    snprintf(text, sizeof text, BIG5_RANGE_ERROR_FORMAT, message != nullptr ? message : "");
    // Cut to the row without leaving half a Big5 character at its end.
    text[box_text_fit(text, VID_COLUMNS)] = '\0';
    fputc(CHAR_BELL, stderr);
    const pc::FarPtr row = screen_save(RANGE_ERROR_ROW, 0, 1, VID_COLUMNS);
    vid_put_string(RANGE_ERROR_ROW, 0, text, RANGE_ERROR_ATTR);
    get_key();
    screen_restore(row, RANGE_ERROR_ROW, 0, 1, VID_COLUMNS);
}

int16_t win_int_edit(int16_t row, int16_t col, int16_t* value, const char* picture,
                     int16_t min, int16_t max, int16_t width, int16_t attr) {
    const Window* w = current_window;
    if (w == nullptr) return EDIT_CANCEL;
    return int_edit(sum(row, w->inner_top), sum(col, w->inner_left), value, picture, min, max,
                    width, attr);
}

int16_t win_real_edit(int16_t row, int16_t col, double* value, const char* picture,
                      double min, double max, int16_t width, int16_t decimals, int16_t attr) {
    const Window* w = current_window;
    if (w == nullptr) return EDIT_CANCEL;
    return real_edit(sum(row, w->inner_top), sum(col, w->inner_left), value, picture, min, max,
                     width, decimals, attr);
}
