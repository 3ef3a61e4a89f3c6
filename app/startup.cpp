// Start-up, options and usage.
#include "app/startup.h"

#include <stdio.h>
#include <string.h>

#include "app/identify.h"
#include "app/main_screen.h"
#include "app/settings.h"
#include "app/texts.h"
#include "machine/cpu.h"
#include "machine/tones.h"

CommandLine read_command_line(int argc, const char* const* argv) {
    image_name[0] = '\0';
    bool stop = argc <= 1;
    bool name_too_long = false;
    verify_after_write = 0;
    answer_yes = 0;
    action = ACTION_NONE;

    for (int i = 1; i < argc && !stop; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' || arg[0] == '/') {
            // Only the letter right after the switch character counts.
            switch (arg[1]) {
            case 'S': case 's': action = ACTION_SAVE; break;
            case 'V': case 'v': verify_after_write = 1; break;
            case 'Y': case 'y': answer_yes = 1; break;
            default: stop = true; break;
            }
        } else if (image_name[0] == '\0' && !name_too_long) {
            const size_t length = strlen(arg);
            if (length >= IMAGE_NAME_SIZE)
                name_too_long = true;
            else
                memcpy(image_name, arg, length + 1);
        }
    }
    if (stop) return CommandLine::Unusable;
    if (name_too_long) return CommandLine::NameTooLong;
    if (image_name[0] == '\0') return CommandLine::Unusable;
    if (action == ACTION_NONE) action = ACTION_WRITE;
    // A run nobody watches must check what it wrote.
    if (answer_yes) verify_after_write = 1;
    return CommandLine::Usable;
}

void print_usage() {
    printf("TARNWICK V%s   %s\n", version_text, notice_text);
    printf("syntax: tarnwick [-/][options] FileName\n");
    printf("  options:\n");
    printf("  S: save VGA BIOS image into file\n");
    printf("  V: verify VGA BIOS after programming\n");
    printf("  Y: answer yes to every question (for batch files)\n");
}

int16_t program_main(int argc, const char* const* argv) {
    if (!is_real_mode()) {
        printf("TARNWICK can only be executed in real mode.\n");
        return 0;
    }
    switch (read_command_line(argc, argv)) {
    case CommandLine::Usable:
        break;
    case CommandLine::NameTooLong:
        printf("File name too long: at most %u characters.\n", unsigned(IMAGE_NAME_SIZE - 1));
        print_usage();
        return 0;
    case CommandLine::Unusable:
        print_usage();
        return 0;
    }
    const ChipIdentity chip = identify_chip();
    // Unattended, the card's screen may be dark: the speaker tells how the run goes.
    if (answer_yes && chip == CHIP_IDENTIFIED) sound_signal(RunSignal::ChipFound);
    const Result result = main_screen(chip);
    if (answer_yes) sound_signal(result == RESULT_OK ? RunSignal::Done : RunSignal::Failed);
    return result;
}
