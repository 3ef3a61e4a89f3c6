// The video BIOS image file: loading it into a far buffer with the spinner, its sum, and
// the checks of its length and signature.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "app/result.h"
#include "optionrom/header.h"
#include "optionrom/rom_image.h"
#include "pc/pc.h"

// The whole ROM window: the largest image a size byte the window holds can claim. It does
// not fit 16 bits; every offset into the buffer does.
constexpr uint32_t LOAD_BUFFER_SIZE = optionrom::ROM_LOADABLE_BYTES;
extern const char SPINNER_CHARS[];  // "-\|/"

struct LoadedImage {
    FILE* image_file;          // null until opened
    pc::FarPtr image_buffer;   // LOAD_BUFFER_SIZE bytes of far heap, null until obtained
    uint32_t bytes_loaded;     // up to LOAD_BUFFER_SIZE
    uint32_t image_checksum;   // sum of the bytes loaded, each 0..255
    uint32_t image_size;       // size byte x 512, computed in full
};

// RESULT_PENDING when loaded and valid, else RESULT_NOT_FOUND, RESULT_NO_MEMORY,
// RESULT_SIZE_ERROR or RESULT_NOT_BIOS with its message. `loaded` always records what was
// obtained, for release_image.
Result load_image(LoadedImage& loaded);
void release_image(LoadedImage& loaded);
