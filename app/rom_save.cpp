// ROM save and the yes/no prompt.
#include "app/rom_save.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "app/name_output.h"
#include "app/settings.h"
#include "machine/hardware.h"
#include "optionrom/header.h"
#include "textwin/bios_keyboard.h"
#include "textwin/window_output.h"

namespace {
constexpr uint32_t ROM_WINDOW_BYTES = 0x10000;
}

bool file_exists(const char* name) { return access(name, F_OK) == 0; }

int16_t ask_yes_no(int16_t unattended) {
    if (answer_yes) {
        window_printf("%c\n", unattended == ANSWER_NO ? 'n' : 'y');
        return unattended;
    }
    for (;;) {
        const char c = char(get_key() & 0xFF);
        if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            window_printf("%c\n", c);
            return (c == 'n' || c == 'N') ? 1 : 0;
        }
    }
}

namespace {

constexpr char TEMPORARY_EXTENSION[] = ".$$0";  // its last character counts '0' to '9'
constexpr uint16_t TEMPORARY_TRIES = 10;
// The longest name a directory entry holds (Linux's file systems, VFAT's long names): a
// temporary's stem is cut short so that its extension still fits.
constexpr size_t NAME_MAX_CHARS = 255;
constexpr size_t TEMPORARY_STEM_MAX = NAME_MAX_CHARS - (sizeof TEMPORARY_EXTENSION - 1);

enum TemporaryMade : uint8_t { TEMPORARY_CREATED, TEMPORARIES_TAKEN, TEMPORARY_FAILED };

// The new file is written under NAME.$$0 (to .$$9) beside the file it replaces, a name DOS's
// 8.3 rule allows: the directory is the same, so the rename that follows moves no data. A
// name that is taken (a run killed before its rename left it, or a file of the user's) is
// passed over, never removed or written through: the temporary is created exclusively.
// TEMPORARIES_TAKEN when each of the ten names is there, `temporary` then holding their stem.
TemporaryMade create_temporary(const char* file_name, char* temporary, FILE*& file) {
    strcpy(temporary, file_name);
    const char* base = file_name;
    for (const char* c = file_name; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') base = c + 1;
    char* extension = temporary + (base - file_name);
    for (size_t stem = 0; *extension != '\0' && *extension != '.' && stem < TEMPORARY_STEM_MAX; ++stem) ++extension;
    strcpy(extension, TEMPORARY_EXTENSION);
    char* counter = extension + sizeof TEMPORARY_EXTENSION - 2;
    bool all_taken = true;
    for (uint16_t i = 0; i < TEMPORARY_TRIES; ++i, ++*counter) {
        file = fopen(temporary, "wbx");
        if (file) return TEMPORARY_CREATED;
        if (!file_exists(temporary)) all_taken = false;
    }
    *extension = '\0';
    return all_taken ? TEMPORARIES_TAKEN : TEMPORARY_FAILED;
}

// Puts the complete temporary in the file's place. DOS's rename does not replace a file:
// the old one is removed just before, and only when it was there and the rename refused.
bool replace_with(const char* temporary, const char* file_name, bool existed) {
    if (rename(temporary, file_name) == 0) return true;
    return existed && remove(file_name) == 0 && rename(temporary, file_name) == 0;
}

}  // namespace

// A device (DOS's NUL, PRN, CON) has no contents to lose: it is written as it is named.
// Anything else is written to a temporary and replaces the old file only once complete,
// on the disk and closed, so that a kill, a full disk, a failed write or a power cut leaves
// the old file as it was.
uint16_t save_rom_image(const char* file_name) {
    bool device = false;
    if (FILE* existing = fopen(file_name, "rb")) {
        device = isatty(fileno(existing)) != 0;
        fclose(existing);
    }
    // Its directory entry says whether a file is there, not whether the program may read it.
    const bool existed = device || file_exists(file_name);
    if (existed) {
        print_naming("%s already exist, overwrite it ? (y/n)", file_name);
        // Unattended, a file already there is never overwritten.
        if (ask_yes_no(ANSWER_NO) == 1) return SAVE_KEPT;
    }
    char* temporary = device ? nullptr : static_cast<char*>(malloc(strlen(file_name) + sizeof TEMPORARY_EXTENSION));
    FILE* file = nullptr;
    TemporaryMade made = TEMPORARY_FAILED;
    if (device) file = fopen(file_name, "wb");
    else if (temporary) made = create_temporary(file_name, temporary, file);
    if (!file) {
        if (made == TEMPORARIES_TAKEN)
            print_naming("Cannot create %s:\nremove the old temporaries %s.$$0 to .$$9!\n", file_name, temporary);
        else
            print_naming("Cannot create %s!\n", file_name);
        free(temporary);
        return SAVE_FAILED;
    }
    print_naming("Saving BIOS image to file %s... ", file_name);
    uint32_t rom_length = uint32_t(rom_read(ROM_SIZE_BYTE_OFFSET)) * ROM_UNIT_BYTES;
    if (rom_length > ROM_WINDOW_BYTES) {
        // The window addresses 64 KB; a size byte above 128 claims more than there is.
        window_printf("size byte %u exceeds the window, whole 64 KB saved... ", unsigned(rom_length / ROM_UNIT_BYTES));
        rom_length = ROM_WINDOW_BYTES;
    }
    bool written = true;
    for (uint32_t offset = 0; offset < rom_length && written; ++offset)
        written = fputc(rom_read(uint16_t(offset)), file) != EOF;
    // On the disk before it takes the name: after a crash the name holds the old file or the
    // whole new one, never a new name over bytes the disk has not got.
    if (written && temporary) written = fflush(file) == 0 && fsync(fileno(file)) == 0;
    // A full disk may show only when the buffer goes out at the close.
    const bool closed = fclose(file) == 0;
    uint16_t saved = SAVE_WRITTEN;
    if (!written || !closed) {
        if (temporary) remove(temporary);
        print_naming("write error, %s not saved!\n", file_name);
        saved = SAVE_FAILED;
    } else if (temporary && !replace_with(temporary, file_name, existed)) {
        // Had the old file gone before the rename failed, the temporary is the only copy.
        if (existed && !file_exists(file_name)) {
            print_naming("Cannot create %s, the image is in %s!\n", file_name, temporary);
        } else {
            remove(temporary);
            print_naming("Cannot create %s!\n", file_name);
        }
        saved = SAVE_FAILED;
    } else {
        window_printf("Succeed\n");
    }
    free(temporary);
    return saved;
}
