// The settings' single instances and the build-time texts.
#include "app/settings.h"

Action action = ACTION_NONE;
uint16_t verify_after_write = 0;
char image_name[IMAGE_NAME_SIZE];

const char version_text[] = "1.1";
const char notice_text[] = "(C) 1997-2026 TARNWICK developers; flash at your own risk";
