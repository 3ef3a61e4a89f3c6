// The write action's backup when nobody answers (option Y): a name that no file holds yet,
// and no update without the backup.
#pragma once

#include <stdint.h>

#include "app/result.h"

constexpr uint16_t BACKUP_NAME_COUNT = 10;  // BACKUP_NAME, then with 1 to 9 before its dot
constexpr uint16_t BACKUP_NAME_ROOM = 16;

// The `index`-th backup name (below BACKUP_NAME_COUNT) into `name`, BACKUP_NAME_ROOM bytes.
void backup_name(uint16_t index, char* name);
// The first backup name under which no file can be opened, into `name`; false when every
// one is taken.
bool free_backup_name(char* name);
// Saves the card's BIOS under the first free backup name: RESULT_PENDING when it was saved,
// RESULT_SAVE_ERROR, said why, when there is no free name or the save did not write it.
Result save_unattended_backup();
