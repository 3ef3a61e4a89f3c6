// The update run: the save action, or the write action's load, backup offer, confirmation
// and programming.
#pragma once

#include "app/result.h"

extern const char BACKUP_NAME[];  // "vga.rom"

Result run_update();
