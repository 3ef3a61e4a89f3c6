// The settings' single instances.
#include "app/settings.h"

Action action = ACTION_NONE;
uint16_t verify_after_write = 0;
uint16_t answer_yes = 0;
char image_name[IMAGE_NAME_SIZE];
