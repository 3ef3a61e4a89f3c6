// The flash chip's software command protocol through the ROM window: the command writes,
// the unlock prefix, software-ID read in its two entry modes, chip erase and the
// software-data-protection switches.
#pragma once

#include <stdint.h>

constexpr uint16_t FLASH_ADDR_COMMAND = 0x5555;  // unlock 1 and every command byte
constexpr uint16_t FLASH_ADDR_UNLOCK = 0x2AAA;   // unlock 2
constexpr uint16_t FLASH_ADDR_MANUFACTURER = 0;  // read in software-ID mode
constexpr uint16_t FLASH_ADDR_DEVICE = 1;

constexpr uint8_t FLASH_UNLOCK_1 = 0xAA;
constexpr uint8_t FLASH_UNLOCK_2 = 0x55;
constexpr uint8_t FLASH_CMD_ID_ENTRY = 0x90;      // three-write software-ID entry
constexpr uint8_t FLASH_CMD_SETUP = 0x80;         // first command of the six-write sequences
constexpr uint8_t FLASH_CMD_ID_ENTRY_ALT = 0x60;  // ends the six-write software-ID entry
constexpr uint8_t FLASH_CMD_ID_EXIT = 0xF0;
constexpr uint8_t FLASH_CMD_PAGE_WRITE = 0xA0;    // page write; alone, protection on
constexpr uint8_t FLASH_CMD_CHIP_ERASE = 0x10;
constexpr uint8_t FLASH_CMD_PROTECT_OFF = 0x20;

// The first argument of flash_read_id: 2 selects the three-write entry, any other value
// the six-write one.
constexpr int16_t FLASH_ID_MODE_3BYTE = 2;
constexpr int16_t FLASH_ID_MODE_6BYTE = 1;

// The chips take a command sequence in and settle within this (seconds).
constexpr double FLASH_COMMAND_WAIT_S = 0.01;

void flash_write_5555(uint8_t value);
void flash_write_2aaa(uint8_t value);
void flash_unlock();
// What the window did around an ID read, judged by offsets 0 and 1 read before the entry,
// in ID mode (the codes) and after the exit.
enum FlashIdRead : uint8_t {
    FLASH_ID_ANSWERED,     // they read otherwise in ID mode or after the exit: a chip took
                           // the commands (one left in ID mode reads its codes before the entry)
    FLASH_ID_UNANSWERED,   // they read the same throughout: a ROM or a RAM copy, or a chip
                           // that shows its codes and never leaves ID mode
    FLASH_ID_STILL_SHOWN,  // the codes appeared at the entry and still show after the exit
};
// Enters software-ID mode, reads the two codes and leaves the mode again, whatever they
// are; no validation, the caller judges the codes. Nothing is written but the two command
// sequences, except where no chip answered and the window kept both command bytes as RAM
// does (a shadow copy): there the two bytes are put back. Interrupts are enabled on return.
FlashIdRead flash_read_id(int16_t mode, uint8_t& manufacturer, uint8_t& device);
void flash_chip_erase();
void flash_protect_enable();
void flash_protect_disable();
