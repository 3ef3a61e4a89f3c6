// Working in one input field: the editors for text and numbers, the keys of buttons and of
// check and radio lists, the codes they end with, and the form loop window_show runs.
#pragma once

#include <stdint.h>

#include "textwin/forms/field.h"

constexpr int16_t FORM_NEXT = 9;     // on to the next field
constexpr int16_t FORM_ACCEPT = 13;  // the form is done
constexpr int16_t FORM_CANCEL = 27;  // the form is cancelled

// Lets the user work in the field; FORM_NEXT, FORM_ACCEPT or FORM_CANCEL. The value edited
// is left in the field (a text field's in its buffer). A list left with Esc gets its item
// states back. FORM_CANCEL for a null field, one without window, or a list without items.
int16_t field_edit(Field* field);

// A window's form, as window_show runs it once the window is drawn: draws each field, then
// edits them in turn, the first again after the last, until one accepts (1) or cancels (0).
int16_t form_run(Window* window);
