// Key codes that the editors and fields act on, as get_key returns them: an ASCII key is
// its byte, an extended key its scan code times 256.
#pragma once

#include <stdint.h>

constexpr uint16_t KEY_CTRL_J = 0x0A;  // line feed: a second Enter
constexpr uint16_t KEY_BACKSPACE = 0x08;
constexpr uint16_t KEY_TAB = 0x09;
constexpr uint16_t KEY_ENTER = 0x0D;
constexpr uint16_t KEY_CTRL_Y = 0x19;
constexpr uint16_t KEY_ESC = 0x1B;
constexpr uint16_t KEY_SPACE = 0x20;
constexpr uint16_t KEY_LAST_CHARACTER = 0xFF;  // codes above are extended keys
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_INSERT = 0x5200;
constexpr uint16_t KEY_DELETE = 0x5300;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;
constexpr uint16_t KEY_CTRL_END = 0x7500;
constexpr uint16_t KEY_CTRL_HOME = 0x7700;
