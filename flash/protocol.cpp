// The flash command sequences.
#include "flash/protocol.h"

#include "machine/clock.h"
#include "machine/hardware.h"

void flash_write_5555(uint8_t value) { rom_write(FLASH_ADDR_COMMAND, value); }

void flash_write_2aaa(uint8_t value) { rom_write(FLASH_ADDR_UNLOCK, value); }

void flash_unlock() {
    flash_write_5555(FLASH_UNLOCK_1);
    flash_write_2aaa(FLASH_UNLOCK_2);
}

void flash_read_id(int16_t mode, uint8_t& manufacturer, uint8_t& device) {
    // Masked through the entry sequence only: the wait's first clock reading unmasks, and
    // the wait needs the tick to run.
    interrupts_off();
    // With the video BIOS shadowed into writable RAM, the command bytes land in the running
    // BIOS's code at the two command addresses. What they held is read first and put back
    // after the exit wherever it now reads differently; a chip in read mode reads as
    // before, so a card without shadowing is never written here.
    const uint8_t held_command = rom_read(FLASH_ADDR_COMMAND);
    const uint8_t held_unlock = rom_read(FLASH_ADDR_UNLOCK);
    flash_unlock();
    if (mode == FLASH_ID_MODE_3BYTE) {
        flash_write_5555(FLASH_CMD_ID_ENTRY);
    } else {
        flash_write_5555(FLASH_CMD_SETUP);
        flash_unlock();
        flash_write_5555(FLASH_CMD_ID_ENTRY_ALT);
    }
    delay(FLASH_COMMAND_WAIT_S);
    manufacturer = rom_read(FLASH_ADDR_MANUFACTURER);
    device = rom_read(FLASH_ADDR_DEVICE);
    // Always back to read mode, whatever the codes say.
    flash_unlock();
    flash_write_5555(FLASH_CMD_ID_EXIT);
    delay(FLASH_COMMAND_WAIT_S);
    if (rom_read(FLASH_ADDR_COMMAND) != held_command) rom_write(FLASH_ADDR_COMMAND, held_command);
    if (rom_read(FLASH_ADDR_UNLOCK) != held_unlock) rom_write(FLASH_ADDR_UNLOCK, held_unlock);
    interrupts_on();
}

void flash_chip_erase() {
    flash_unlock();
    flash_write_5555(FLASH_CMD_SETUP);
    flash_unlock();
    flash_write_5555(FLASH_CMD_CHIP_ERASE);
}

void flash_protect_enable() {
    flash_unlock();
    flash_write_5555(FLASH_CMD_PAGE_WRITE);
    delay(FLASH_COMMAND_WAIT_S);
}

void flash_protect_disable() {
    flash_unlock();
    flash_write_5555(FLASH_CMD_SETUP);
    flash_unlock();
    flash_write_5555(FLASH_CMD_PROTECT_OFF);
    delay(FLASH_COMMAND_WAIT_S);
}
