// The video BIOS image file: loading it into a far buffer with the spinner, its sum, and
// the checks of its length and signature.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "app/result.h"
#include "optionrom/header.h"
#include "pc/pc.h"

constexpr uint16_t LOAD_BUFFER_SIZE = 50'000;
extern const char SPINNER_CHARS[];  // "-\|/"

struct LoadedImage {
    FILE* image_file;          // null until opened
    pc::FarPtr image_buffer;   // LOAD_BUFFER_SIZE bytes of far heap, null until obtained
    uint16_t bytes_loaded;
    uint32_t image_checksum;   // sum of the bytes loaded, each 0..255
    uint32_t image_size;       // size byte x 512, computed in full
};

// RESULT_PENDING when loaded and valid, else RESULT_NOT_FOUND, RESULT_NO_MEMORY,
// RESULT_SIZE_ERROR or RESULT_NOT_BIOS with its message. `loaded` always records what was
// obtained, for release_image.
Result load_image(LoadedImage& loaded);
void release_image(LoadedImage& loaded);
