// Writing a loaded image into the flash chip page by page, each page read back as it is
// written, restarting the new video BIOS under a saved screen, the offer to write the
// previous BIOS back after a failed page, and verifying the ROM against the image.
#pragma once

#include "app/image_load.h"
#include "app/result.h"

// RESULT_OK; RESULT_VERIFY_ERROR when a page did not take or option V found a differing
// byte; RESULT_WRITE_TIME_OUT when a page write never ended. The result is the failure's
// whether or not the previous BIOS was written back.
Result program_image(const LoadedImage& loaded);
// RESULT_OK (also when stopped with Esc) or RESULT_VERIFY_ERROR.
Result verify_rom(const LoadedImage& loaded);
