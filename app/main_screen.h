// The main screen: the three windows, the update run for an identified chip, the final key.
#pragma once

#include "app/result.h"

extern char title_text[80];

// After identification: takes the screen over, shows the windows, runs the update for an
// identified chip and gives the screen back after a key; returns the run's result.
Result main_screen(bool chip_identified);
