// Writing a loaded image into the flash chip page by page, restarting the new video BIOS
// under a saved screen, and verifying the ROM against the image.
#pragma once

#include "app/image_load.h"
#include "app/settings.h"

// RESULT_OK, or RESULT_VERIFY_ERROR when option V found a differing byte.
Result program_image(const LoadedImage& loaded);
// RESULT_OK (also when stopped with Esc) or RESULT_VERIFY_ERROR.
Result verify_rom(const LoadedImage& loaded);
