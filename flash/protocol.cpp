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

FlashIdRead flash_read_id(int16_t mode, uint8_t& manufacturer, uint8_t& device) {
    // Masked through the entry sequence only: the wait's first clock reading unmasks, and
    // the wait needs the tick to run.
    interrupts_off();
    // With the video BIOS shadowed into writable RAM, the command bytes land in the running
    // BIOS's code at the two command addresses; what they held is read first. A chip an
    // earlier run left showing its codes gives codes here, not its array.
    const uint8_t held_command = rom_read(FLASH_ADDR_COMMAND);
    const uint8_t held_unlock = rom_read(FLASH_ADDR_UNLOCK);
    const uint8_t before_0 = rom_read(FLASH_ADDR_MANUFACTURER);
    const uint8_t before_1 = rom_read(FLASH_ADDR_DEVICE);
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
    const uint8_t after_0 = rom_read(FLASH_ADDR_MANUFACTURER);
    const uint8_t after_1 = rom_read(FLASH_ADDR_DEVICE);
    const bool changed_at_entry = manufacturer != before_0 || device != before_1;
    const bool changed_at_exit = after_0 != manufacturer || after_1 != device;
    FlashIdRead read = FLASH_ID_ANSWERED;
    if (changed_at_entry && !changed_at_exit) read = FLASH_ID_STILL_SHOWN;
    if (!changed_at_entry && !changed_at_exit) read = FLASH_ID_UNANSWERED;
    // A byte written into a chip outside a command sequence is a page load: with its
    // protection off it rewrites that page. So the held bytes go back only where nothing
    // answered (a chip that did, even one that was in ID mode already, held codes there,
    // and its array may well read F0 and 55 at the two addresses), and only where both
    // addresses read as the last command byte written there, as RAM keeps them.
    if (read == FLASH_ID_UNANSWERED && rom_read(FLASH_ADDR_COMMAND) == FLASH_CMD_ID_EXIT &&
        rom_read(FLASH_ADDR_UNLOCK) == FLASH_UNLOCK_2) {
        if (held_command != FLASH_CMD_ID_EXIT) rom_write(FLASH_ADDR_COMMAND, held_command);
        if (held_unlock != FLASH_UNLOCK_2) rom_write(FLASH_ADDR_UNLOCK, held_unlock);
    }
    interrupts_on();
    return read;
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
