// Printer ports by number, 1 to 3: the BIOS printer service (INT 17h), the equipment
// word's printer count (INT 11h), the BIOS data area's port table and time-out byte, and
// the BIOS print screen (INT 05h).
#pragma once

#include <stdint.h>

// Printers the BIOS counted at start-up (equipment word bits 14-15).
int16_t printer_count();
// The port's not-busy bit (status bit 7): non-zero when the printer can take a byte.
int16_t lpt_ready(int16_t port);
// Wait, without limit, until the port is ready, then print through the BIOS. 0 when the
// printer took every byte; the first refusal's status bits (LPT_OUT_OF_PAPER,
// LPT_IO_ERROR, LPT_TIME_OUT) end the text there; -1 for a null text or a port whose
// entry in the data area's port table is empty (no adapter to wait for).
int16_t lpt_putc_port(int16_t ch, int16_t port);
int16_t lpt_puts_port(const char* text, int16_t port);
// Exchanges the port addresses of printers 1 and n in the data area (n = 1 to 3): 0; any
// other n changes nothing: 1.
int16_t lpt_swap(int16_t n);
// Printer 1's time-out byte in the data area (BIOS retry units).
void lpt_set_timeout(uint8_t value);
// The BIOS prints the text screen on printer 1.
void print_screen();
