// Programming and verification.
#include "app/programming.h"

#include "app/rom_save.h"
#include "app/settings.h"
#include "flash/page_write.h"
#include "machine/cpu.h"
#include "machine/hardware.h"
#include "textwin/bios_keyboard.h"
#include "textwin/bios_video.h"
#include "textwin/forms/keys.h"
#include "textwin/screen_save.h"
#include "textwin/window_output.h"

namespace {

// Writes `bytes` of `source` (a multiple of the page size) page by page from window offset
// 0, each page checked as it is written; the first page that fails stops the write, and
// `failed_at` receives the offset of its first differing byte, or of the page that never
// ended its write.
PageWrite write_pages(pc::FarPtr source, uint32_t bytes, uint16_t& failed_at) {
    uint8_t page_buffer[FLASH_PAGE_SIZE];
    for (uint32_t offset = 0; offset < bytes; offset += FLASH_PAGE_SIZE) {
        pc::far_read(page_buffer, pc::far_add_in_segment(source, uint16_t(offset)), FLASH_PAGE_SIZE);
        const PageWrite outcome = flash_write_page(uint16_t(offset), page_buffer, failed_at);
        if (outcome == PAGE_TIMED_OUT) failed_at = uint16_t(offset);
        if (outcome != PAGE_WRITTEN) return outcome;
    }
    return PAGE_WRITTEN;
}

// The BIOS's initialisation sets the video mode again and may clear the screen: the
// screen as it is now goes into `screen`, a whole-screen block taken before the first
// page, and comes back after it. The BIOS restarted is whole: the screen is its again.
void restart_video_bios(pc::FarPtr screen) {
    screen_save_into(screen, 0, 0, 25, 80);
    video_bios_restart();
    vid_set_direct(false);
    screen_restore(screen, 0, 0, 25, 80);
}

// The window's bytes that `bytes` of image will overwrite, in a far block of their own.
// Without them a failed page would leave no way back: the run ends as for want of the
// screen copy, before the first page.
pc::FarPtr copy_previous_bios(uint32_t bytes) {
    const pc::FarPtr copy = pc::far_alloc(bytes);
    if (pc::is_null(copy)) screen_out_of_memory();
    for (uint32_t offset = 0; offset < bytes; ++offset)
        pc::poke8(pc::far_add_in_segment(copy, uint16_t(offset)), rom_read(uint16_t(offset)));
    return copy;
}

// True when the window's first `bytes` are the previous BIOS's still: the chip kept every
// byte it was sent (a locked block), so the BIOS that runs is the one that ran.
bool window_holds(pc::FarPtr previous, uint32_t bytes) {
    for (uint32_t offset = 0; offset < bytes; ++offset)
        if (rom_read(uint16_t(offset)) != pc::peek8(pc::far_add_in_segment(previous, uint16_t(offset)))) return false;
    return true;
}

// The pages up to and including the one that failed at `failed_at`.
uint32_t bytes_through(uint16_t failed_at) { return uint32_t(failed_at / FLASH_PAGE_SIZE + 1) * FLASH_PAGE_SIZE; }

// After a failed page at `failed_at`: the pages up to and including it hold new or mixed
// bytes, those after it still the previous BIOS. Offers to write the previous bytes back,
// and restarts that BIOS when they all took; false when it is not restarted.
bool offer_way_back(pc::FarPtr previous, uint16_t failed_at, pc::FarPtr screen) {
    window_printf("Write the previous BIOS back? (y/n)");
    if (ask_yes_no(ANSWER_YES) == 1) return false;
    window_printf("Writing the previous BIOS back...\n");
    uint16_t back_failed_at = 0;
    // A chip that never ended its write will not end this one either: it times out in its
    // turn and is reported as a failure here.
    if (write_pages(previous, bytes_through(failed_at), back_failed_at) != PAGE_WRITTEN) {
        window_printf("Writing back failed at: %04x\n", unsigned(back_failed_at));
        return false;
    }
    window_printf("Previous BIOS written back.\n");
    restart_video_bios(screen);
    return true;
}

}  // namespace

Result program_image(const LoadedImage& loaded) {
    // Everything the write needs is had before its first page: a block missing after it
    // would leave the card half written, never restarted or with no way back. Without the
    // screen copy or the copy of the previous BIOS the program ends here.
    const pc::FarPtr screen = screen_save(0, 0, 25, 80);
    const pc::FarPtr previous = copy_previous_bios(loaded.image_size);

    window_printf("Don't turn off the power while programming...\n");
    // From the first page the video BIOS in the chip is no longer whole: until one that is
    // has been restarted, the screen is driven without it.
    vid_set_direct(true);
    uint16_t failed_at = 0;
    const PageWrite outcome = write_pages(loaded.image_buffer, loaded.image_size, failed_at);
    Result result = RESULT_OK;
    if (outcome == PAGE_WRITTEN) {
        restart_video_bios(screen);
        window_printf("\nProgramming VGA BIOS completed.\n");
        if (verify_after_write) result = verify_rom(loaded);
    } else {
        // The image is not in the chip: its initialisation is not run.
        if (outcome == PAGE_DIFFERS) {
            window_printf("\nVerify error at: %04x\n", unsigned(failed_at));
            result = RESULT_VERIFY_ERROR;
        } else {
            window_printf("Writing time out!\n");
            result = RESULT_WRITE_TIME_OUT;
        }
        if (!offer_way_back(previous, failed_at, screen)) {
            screen_discard(screen);
            if (window_holds(previous, bytes_through(failed_at)))
                vid_set_direct(false);
            else
                // The BIOS stays unrestarted, and the screen is driven without it to the
                // program's end; DOS will use it after.
                window_printf("The card's BIOS is incomplete:\n"
                              "the PC may hang when the program ends.\n");
        }
    }
    pc::far_free(previous);
    return result;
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
        if (rom_read(offset) != pc::peek8(pc::far_add_in_segment(loaded.image_buffer, offset))) {
            window_printf("\nVerify error at: %04x\n", unsigned(offset));
            return RESULT_VERIFY_ERROR;
        }
        // Other keys are taken and dropped; an unattended run checks to the end.
        if (poll_key() == KEY_ESC && !answer_yes) {
            window_printf("\nVerification stopped.\n");
            return RESULT_OK;
        }
    }
    window_printf("\nVerifing completed.\n");
    return RESULT_OK;
}
