// Programming and verification.
#include "app/programming.h"

#include "flash/cpu.h"
#include "flash/hardware.h"
#include "flash/page_write.h"
#include "textwin/bios_keyboard.h"
#include "textwin/forms/keys.h"
#include "textwin/screen_save.h"
#include "textwin/window_output.h"

Result program_image(const LoadedImage& loaded) {
    window_printf("Don't turn off the power while programming...\n");
    uint8_t page_buffer[FLASH_PAGE_SIZE];
    const uint32_t pages = loaded.image_size / FLASH_PAGE_SIZE;
    uint16_t offset = 0;
    for (uint32_t page = 0; page < pages; ++page, offset = uint16_t(offset + FLASH_PAGE_SIZE)) {
        pc::far_read(page_buffer, pc::far_add(loaded.image_buffer, offset), FLASH_PAGE_SIZE);
        flash_write_page(offset, page_buffer);
    }
    // The new BIOS's initialisation sets the video mode again and may clear the screen.
    const pc::FarPtr screen = screen_save(0, 0, 25, 80);
    video_bios_restart();
    screen_restore(screen, 0, 0, 25, 80);
    window_printf("\nProgramming VGA BIOS completed.\n");
    return verify_after_write ? verify_rom(loaded) : RESULT_OK;
}

Result verify_rom(const LoadedImage& loaded) {
    // Keys typed while the pages were written were meant for nothing here: an Esc among
    // them would skip the check unseen.
    while (poll_key() != 0) {
    }
    uint32_t position = 0;
    for (; position < loaded.image_size; ++position) {
        const uint16_t offset = uint16_t(position);
        if ((offset & 0xF) == 0xF) window_printf("Verifing at: %04x\r", unsigned(offset));
        if (rom_read(offset) != pc::peek8(pc::far_add(loaded.image_buffer, offset))) {
            window_printf("\nVerify error at: %04x\n", unsigned(offset));
            return RESULT_VERIFY_ERROR;
        }
        if (poll_key() == KEY_ESC) {  // other keys are taken and dropped
            window_printf("\nVerification stopped.\n");
            return RESULT_OK;
        }
    }
    window_printf("\nVerifing completed.\n");
    return RESULT_OK;
}
