// The unattended backup. A batch run may be repeated, card after card or try after try:
// each run's backup gets a name of its own, so that no run replaces the backup an earlier
// one made, perhaps the only copy of a BIOS that worked.
#include "app/unattended_backup.h"

#include <stdio.h>
#include <string.h>

#include "app/rom_save.h"
#include "app/update_run.h"
#include "textwin/window_output.h"

void backup_name(uint16_t index, char* name) {
    strcpy(name, BACKUP_NAME);
    if (index == 0) return;
    char* dot = strchr(name, '.');
    memmove(dot + 1, dot, strlen(dot) + 1);
    *dot = char('0' + index);
}

bool free_backup_name(char* name) {
    for (uint16_t index = 0; index < BACKUP_NAME_COUNT; ++index) {
        backup_name(index, name);
        if (!file_exists(name)) return true;
    }
    return false;
}

Result save_unattended_backup() {
    char name[BACKUP_NAME_ROOM];
    if (!free_backup_name(name)) {
        char last[BACKUP_NAME_ROOM];
        backup_name(0, name);
        backup_name(BACKUP_NAME_COUNT - 1, last);
        window_printf("%s to %s all exist: no name for the backup.\n", name, last);
        return RESULT_SAVE_ERROR;
    }
    if (save_rom_image(name) == SAVE_WRITTEN) return RESULT_PENDING;
    window_printf("No backup made: nothing is written.\n");
    return RESULT_SAVE_ERROR;
}
