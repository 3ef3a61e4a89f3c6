// Page programming and completion polling.
#include "flash/page_write.h"

#include "flash/protocol.h"
#include "machine/clock.h"
#include "machine/hardware.h"

PageWrite flash_write_page(uint16_t offset, const uint8_t* data, uint16_t& first_difference) {
    // The command and all 128 bytes must reach the chip within its byte-load time-out
    // (150 us on the Atmel part), so nothing may come between them.
    interrupts_off();
    flash_unlock();
    flash_write_5555(FLASH_CMD_PAGE_WRITE);
    for (uint16_t i = 0; i < FLASH_PAGE_SIZE; ++i) rom_write(uint16_t(offset + i), data[i]);
    delay(FLASH_LOAD_WAIT_S);
    const bool ended = flash_wait_write(offset);
    interrupts_on();
    if (!ended) return PAGE_TIMED_OUT;
    // The end of the cycle says nothing of its bytes: a locked boot block, a worn cell or a
    // write that protection turned into a dummy cycle all end it the same way.
    for (uint16_t i = 0; i < FLASH_PAGE_SIZE; ++i)
        if (rom_read(uint16_t(offset + i)) != data[i]) {
            first_difference = uint16_t(offset + i);
            return PAGE_DIFFERS;
        }
    return PAGE_WRITTEN;
}

bool flash_wait_write(uint16_t offset) {
    bool toggling = true;
    uint32_t count = 0;
    uint8_t previous = rom_read(offset) & FLASH_TOGGLE_BIT;
    // The count is tested first: agreement on the last permitted read still counts as a
    // time-out.
    while (count < FLASH_POLL_LIMIT && toggling) {
        const uint8_t current = rom_read(offset) & FLASH_TOGGLE_BIT;
        if (current == previous) toggling = false;
        previous = current;
        ++count;
    }
    return count < FLASH_POLL_LIMIT;
}
