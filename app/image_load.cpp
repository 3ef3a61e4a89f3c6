// Image loading and checking.
#include "app/image_load.h"

#include "app/name_output.h"
#include "app/settings.h"
#include "textwin/window_output.h"

const char SPINNER_CHARS[] = "-\\|/";

Result load_image(LoadedImage& loaded) {
    loaded = LoadedImage{nullptr, pc::FarPtr{0, 0}, 0, 0, 0};
    loaded.image_file = fopen(image_name, "rb");
    if (!loaded.image_file) {
        print_naming("%s not found!\n", image_name);
        return RESULT_NOT_FOUND;
    }
    loaded.image_buffer = pc::far_alloc(LOAD_BUFFER_SIZE);
    if (pc::is_null(loaded.image_buffer)) {
        window_printf("Not enough memory!\n");
        return RESULT_NO_MEMORY;
    }
    while (loaded.bytes_loaded < LOAD_BUFFER_SIZE) {
        const int byte = fgetc(loaded.image_file);  // a read error ends the load as the end does
        if (byte == EOF) break;
        pc::poke8(pc::far_add_in_segment(loaded.image_buffer, uint16_t(loaded.bytes_loaded)), uint8_t(byte));
        loaded.image_checksum += uint8_t(byte);
        window_printf("Loading... %c\r", SPINNER_CHARS[loaded.bytes_loaded % 4]);
        ++loaded.bytes_loaded;
    }
    // A file longer than the window is longer than any size byte says, whatever its own says.
    const bool longer = loaded.bytes_loaded == LOAD_BUFFER_SIZE && fgetc(loaded.image_file) != EOF;
    // An empty file has no size byte to read: it cannot have the length it claims.
    if (loaded.bytes_loaded <= ROM_SIZE_BYTE_OFFSET) {
        window_printf("File size error!\n");
        return RESULT_SIZE_ERROR;
    }
    loaded.image_size =
        uint32_t(pc::peek8(pc::far_add_in_segment(loaded.image_buffer, ROM_SIZE_BYTE_OFFSET))) * ROM_UNIT_BYTES;
    if (longer || loaded.image_size != loaded.bytes_loaded) {
        window_printf("File size error!\n");
        return RESULT_SIZE_ERROR;
    }
    if (pc::peek8(loaded.image_buffer) != ROM_SIGNATURE_0 ||
        pc::peek8(pc::far_add_in_segment(loaded.image_buffer, 1)) != ROM_SIGNATURE_1) {
        window_printf("Not a valid BIOS file!\n");
        return RESULT_NOT_BIOS;
    }
    return RESULT_PENDING;
}

void release_image(LoadedImage& loaded) {
    if (loaded.image_file) fclose(loaded.image_file);
    loaded.image_file = nullptr;
    pc::far_free(loaded.image_buffer);
    loaded.image_buffer = pc::FarPtr{0, 0};
}
