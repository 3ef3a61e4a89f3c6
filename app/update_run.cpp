// The update run.
#include "app/update_run.h"

#include "app/image_check.h"
#include "app/image_load.h"
#include "app/programming.h"
#include "app/rom_save.h"
#include "app/settings.h"
#include "app/unattended_backup.h"
#include "textwin/window_output.h"

const char BACKUP_NAME[] = "vga.rom";

namespace {

Result run_write() {
    LoadedImage loaded;
    Result result = load_image(loaded);
    if (result == RESULT_PENDING) {
        window_printf("File load ok! Checksum: %08lx\n", static_cast<unsigned long>(loaded.image_checksum));
        result = check_image(loaded);
    }
    if (result == RESULT_PENDING) {
        window_printf("Do you want to save the VGA bios? (y/n)");
        // Asked, whatever the backup did (saved, kept, failed with its message), the run
        // goes on, and a backup the user declined to overwrite is said to be missing before
        // the question that gives up the card's BIOS; unattended, nothing is written
        // without it.
        if (ask_yes_no(ANSWER_YES) == 0) {
            if (answer_yes)
                result = save_unattended_backup();
            else if (save_rom_image(BACKUP_NAME) == SAVE_KEPT)
                window_printf("The card's BIOS was not saved.\n");
        }
    }
    if (result == RESULT_PENDING) {
        window_printf("Do you really want to update the VGA bios? (y/n)");
        if (ask_yes_no(ANSWER_YES) == 1) result = RESULT_OK;
    }
    if (result == RESULT_PENDING) result = program_image(loaded);
    release_image(loaded);
    return result;
}

}  // namespace

Result run_update() {
    if (action == ACTION_SAVE) {
        const uint16_t saved = save_rom_image(image_name);
        if (saved == SAVE_KEPT && answer_yes) {
            window_printf("Not saved: option Y never overwrites a file.\n");
            return RESULT_SAVE_ERROR;
        }
        return saved == SAVE_FAILED ? RESULT_SAVE_ERROR : RESULT_OK;
    }
    return run_write();
}
