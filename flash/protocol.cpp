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
    // after the exit, but only when both addresses read as the last command byte written
    // there (F0 at 5555, 55 at 2AAA), as RAM does. A chip in read mode reads its array: a
    // card an earlier run left showing its codes gives its codes as the bytes held, and its
    // array may well hold F0 at 5555 alone; writing a code back there would start a page
    // load. One that still shows its codes after the exit reads the codes.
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
    const uint8_t now_command = rom_read(FLASH_ADDR_COMMAND);
    const uint8_t now_unlock = rom_read(FLASH_ADDR_UNLOCK);
    if (now_command == FLASH_CMD_ID_EXIT && now_unlock == FLASH_UNLOCK_2) {
        if (held_command != FLASH_CMD_ID_EXIT) rom_write(FLASH_ADDR_COMMAND, held_command);
        if (held_unlock != FLASH_UNLOCK_2) rom_write(FLASH_ADDR_UNLOCK, held_unlock);
    }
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
