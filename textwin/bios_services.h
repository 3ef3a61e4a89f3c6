// The small services under the library besides screen and keys: the first printer port
// (INT 17h and its I/O ports), interrupt vectors and DOS flags, handle count, block files.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// Printer status bits that mean the printer cannot take a character.
constexpr uint16_t LPT_OUT_OF_PAPER = 0x2000;
constexpr uint16_t LPT_IO_ERROR = 0x0800;
constexpr uint16_t LPT_TIME_OUT = 0x0100;
// The bits that say the printer did not take a character.
constexpr uint16_t LPT_REFUSED = LPT_OUT_OF_PAPER | LPT_IO_ERROR | LPT_TIME_OUT;

// INT 17h services, and the call itself on a port of the data area's table (0 for LPT1):
// the status byte the BIOS returns in AH.
constexpr uint8_t PRINTER_PUT = 0x00;
constexpr uint8_t PRINTER_INIT = 0x01;
constexpr uint8_t PRINTER_STATUS = 0x02;
uint8_t printer_service(uint8_t service, uint8_t character, uint16_t port_index);

// ---- printer port 0 ---------------------------------------------------------------------
uint16_t lpt_status();  // status byte high masked with the three bits above; 0 = ready
uint16_t lpt_init();    // status byte high
uint16_t lpt_put(int16_t character);  // status byte high, the character low
// The byte straight to the adapter at 0x3BC, bypassing the BIOS: data, wait for not busy,
// strobe.
void lpt_put_direct(int16_t character);

// ---- DOS ----------------------------------------------------------------------------------
int16_t set_handle_count(uint16_t handles);  // 0, or the DOS error code
pc::FarPtr get_vector(int16_t number);
void set_vector(int16_t number, pc::FarPtr handler);
pc::FarPtr make_far(uint16_t offset, uint16_t segment);
pc::FarPtr critical_flag_address();  // the byte before InDOS: DOS's critical-error flag

// One block of `length` bytes at `block` into a new file, or out of an existing one.
// 0 when done; the DOS error code when the file cannot be created or opened (8 when no
// far memory holds the name); that code plus 1 when the write or read fails; from
// file_write_block 10 when nothing was written.
int16_t file_write_block(const char* name, pc::FarPtr block, uint16_t length);
int16_t file_read_block(const char* name, pc::FarPtr block, uint16_t length);

// 1 when the string is null, empty or only blanks (0x20), else 0.
int16_t string_is_blank(const char* text);
