// The main screen: the three windows, the update run for an identified chip, the final key.
#pragma once

#include "app/identify.h"
#include "app/result.h"

extern char title_text[80];

// After identification: takes the screen over, shows the windows, runs the update for an
// identified chip (says why not for any other) and gives the screen back after a key;
// returns the run's result. A chip left in its ID mode is reported without the video BIOS.
Result main_screen(ChipIdentity chip);
