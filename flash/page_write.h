// Writing one 128-byte page of the flash chip, polling its toggle bit until the chip's
// internal write has ended, and reading the page back against what was loaded.
#pragma once

#include <stdint.h>

constexpr uint16_t FLASH_PAGE_SIZE = 128;
constexpr uint8_t FLASH_TOGGLE_BIT = 0x40;  // DQ6: alternates on every read while the chip writes
// Status reads after the first one before the write counts as hung.
constexpr uint32_t FLASH_POLL_LIMIT = 0x07FFFFFF;
constexpr double FLASH_LOAD_WAIT_S = 0.001;  // after the page load, before polling

enum PageWrite : uint8_t {
    PAGE_WRITTEN,    // the chip ended its write and every byte reads back as loaded
    PAGE_DIFFERS,    // the chip ended its write, but a byte reads back otherwise
    PAGE_TIMED_OUT,  // the chip never ended its write; nothing was read back
};

// Sends the page-write command, loads the 128 bytes at `data` into the page at window
// offset `offset`, waits for the chip to end its write and reads the page back. On
// PAGE_DIFFERS, `first_difference` receives the window offset of the first byte that reads
// otherwise. Neither the alignment nor the 64 KB bound of `offset` is checked.
PageWrite flash_write_page(uint16_t offset, const uint8_t* data, uint16_t& first_difference);
// Polls the byte at `offset` until two reads agree in the toggle bit: true. False after
// FLASH_POLL_LIMIT reads without: the write counts as hung.
bool flash_wait_write(uint16_t offset);
