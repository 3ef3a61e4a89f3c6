// Writing one 128-byte page of the flash chip and polling its toggle bit until the chip's
// internal write has ended; a write that never ends stops the program.
#pragma once

#include <stdint.h>

constexpr uint16_t FLASH_PAGE_SIZE = 128;
constexpr uint8_t FLASH_TOGGLE_BIT = 0x40;  // DQ6: alternates on every read while the chip writes
// Status reads after the first one before the write counts as hung.
constexpr uint32_t FLASH_POLL_LIMIT = 0x07FFFFFF;
constexpr double FLASH_LOAD_WAIT_S = 0.001;  // after the page load, before polling
constexpr int FLASH_EXIT_WRITE_TIMEOUT = 9;

// Sends the page-write command, loads the 128 bytes at `data` into the page at window
// offset `offset` and returns once the chip reports the end of its write. Neither the
// alignment nor the 64 KB bound of `offset` is checked.
void flash_write_page(uint16_t offset, const uint8_t* data);
// Polls the byte at `offset` until two reads agree in the toggle bit; after FLASH_POLL_LIMIT
// reads without, prints "Writing time out!" on standard output and ends the process with
// FLASH_EXIT_WRITE_TIMEOUT.
void flash_wait_write(uint16_t offset);
