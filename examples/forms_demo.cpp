// The forms layer at a glance: a form with a field of each kind run by window_show (a
// number outside its bounds brings up the range message), then a window used as a
// console for scanf-style and line input; what was entered is shown at the end.
#include <stdio.h>
#include <string.h>

#include "textwin/bios_keyboard.h"
#include "textwin/forms/console_input.h"
#include "textwin/forms/field.h"
#include "textwin/forms/positioned_output.h"
#include "textwin/screen.h"
#include "textwin/window.h"
#include "textwin/window_draw.h"
#include "textwin/window_output.h"

namespace {

constexpr int16_t ATTR_LIGHT_GREY = 0x07;
constexpr int16_t ATTR_FORM = 0x1F;
constexpr int16_t ATTR_FORM_BORDER = 0x1B;
constexpr int16_t ATTR_INPUT = 0x70;
constexpr int16_t ATTR_LABEL = 0x1E;
constexpr int16_t ATTR_BUTTON = 0x2F;
constexpr int16_t ATTR_CONSOLE = 0x30;
constexpr int16_t ATTR_SHADOW = 0x08;

char name[] = "            ";
char wrap[] = "Gift wrap";
char express[] = "Express";
char red[] = "Red";
char green[] = "Green";
char blue[] = "Blue";
char ok_caption[] = "  OK  ";
char cancel_caption[] = " Cancel ";

struct Form {
    Window* window;
    Field *name, *count, *price, *options, *colour;  // name is the first: it releases them all
};

Form make_form() {
    Form f = {};
    window_create(&f.window, WIN_TOP, 1, WIN_LEFT, 8, WIN_HEIGHT, 16, WIN_WIDTH, 56, WIN_ATTR, ATTR_FORM,
                  WIN_BORDER, BORDER_DOUBLE, WIN_BORDER_ATTR, ATTR_FORM_BORDER, WIN_TITLE, " Order form ",
                  WIN_SHADOW, ATTR_SHADOW, WIN_END);
    f.name = field_create(f.window, FLD_ROW, 1, FLD_COL, 2, FLD_LABEL, "Name", FLD_LABEL_ATTR, ATTR_LABEL,
                          FLD_INPUT_ROW, 1, FLD_INPUT_COL, 16, FLD_KIND, FIELD_TEXT, FLD_WIDTH, 12, FLD_ATTR,
                          ATTR_INPUT, FLD_ITEMS, name, nullptr, FLD_END);
    f.count = field_create(f.window, FLD_ROW, 3, FLD_COL, 2, FLD_LABEL, "Count (1-10)", FLD_LABEL_ATTR,
                           ATTR_LABEL, FLD_INPUT_ROW, 3, FLD_INPUT_COL, 16, FLD_KIND, FIELD_INTEGER, FLD_WIDTH, 4,
                           FLD_ATTR, ATTR_INPUT, FLD_INT_VALUE, 3, FLD_INT_MIN, 1, FLD_INT_MAX, 10, FLD_END);
    f.price = field_create(f.window, FLD_ROW, 5, FLD_COL, 2, FLD_LABEL, "Price", FLD_LABEL_ATTR, ATTR_LABEL,
                           FLD_INPUT_ROW, 5, FLD_INPUT_COL, 16, FLD_KIND, FIELD_REAL, FLD_WIDTH, 8, FLD_DECIMALS,
                           2, FLD_ATTR, ATTR_INPUT, FLD_REAL_VALUE, 9.5, FLD_REAL_MIN, 0.0, FLD_REAL_MAX, 1000.0,
                           FLD_END);
    f.options = field_create(f.window, FLD_ROW, 7, FLD_COL, 2, FLD_LABEL, "Options", FLD_LABEL_ATTR, ATTR_LABEL,
                             FLD_WIDTH, 14, FLD_ATTR, ATTR_INPUT, FLD_ITEMS, wrap, express, nullptr, FLD_END);
    f.colour = field_create(f.window, FLD_ROW, 7, FLD_COL, 24, FLD_LABEL, "Colour", FLD_LABEL_ATTR, ATTR_LABEL,
                            FLD_KIND, FIELD_RADIO, FLD_ATTR, ATTR_INPUT, FLD_ITEMS, red, green, blue, nullptr,
                            FLD_STATES, 0, 1, 0, -1, FLD_INT_VALUE, 1, FLD_END);
    field_create(f.window, FLD_ROW, 12, FLD_COL, 10, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 6, FLD_ATTR, ATTR_BUTTON,
                 FLD_ITEMS, ok_caption, nullptr, FLD_END);
    field_create(f.window, FLD_ROW, 12, FLD_COL, 26, FLD_KIND, FIELD_BUTTON, FLD_WIDTH, 8, FLD_ATTR, ATTR_BUTTON,
                 FLD_ITEMS, cancel_caption, nullptr, FLD_STATES, 1, -1, FLD_END);
    return f;
}

// Without the blanks that pad a text field's buffer.
int text_length(const char* text) {
    int length = static_cast<int>(strlen(text));
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

const char* checked_colour(const Field* colour) {
    for (int16_t i = 0; i < colour->item_count; ++i)
        if (colour->items[i].state != 0) return colour->items[i].text;
    return "none";
}

}  // namespace

int main() {
    screen_open(1, ATTR_LIGHT_GREY, 1);
    put_printf(0, 0, ATTR_LIGHT_GREY, "Tab: next field  Space: check, press  Enter: accept  Esc: cancel");

    Form form = make_form();
    const int16_t accepted = window_show(form.window);

    Window* console = nullptr;
    window_create(&console, WIN_TOP, 18, WIN_LEFT, 8, WIN_HEIGHT, 6, WIN_WIDTH, 56, WIN_ATTR, ATTR_CONSOLE,
                  WIN_TITLE, " Console ", WIN_END);
    window_show(console);
    window_printf("Form %s: name %.*s, count %d, price %.2f\n", accepted ? "accepted" : "cancelled",
                  text_length(name), name, form.count->value.integer, form.price->value.real);
    window_printf("Colour %s%s%s\n", checked_colour(form.colour), form.options->items[0].state ? ", gift wrap" : "",
                  form.options->items[1].state ? ", express" : "");
    window_printf("Two numbers: ");
    int a = 0, b = 0;
    const int16_t converted = win_scanf("%d %d", &a, &b, nullptr);
    window_printf("%d converted, sum %d. Press a key to exit.", converted, a + b);
    get_key();

    window_close(console);
    window_close(form.window);
    screen_close();
    // The fields outlive their window: the results are still there to read.
    printf("forms demo: form %s, count %d, sum %d\n", accepted ? "accepted" : "cancelled",
           form.count->value.integer, a + b);
    field_release(form.name);
    return 0;
}
