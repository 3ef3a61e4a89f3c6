// Keys: the BIOS keyboard services (INT 16h), the type-ahead ring buffer in the BIOS data
// area, and the one translation of BIOS key words into the library's key codes.
#pragma once

#include <stdint.h>

// Key codes: a key with an ASCII byte is that byte (high byte 0); an extended key is its
// scan code times 256 (Up 0x4800); 0 from poll_key means no key was waiting.
uint16_t get_key();        // waits by polling the status service, then reads
uint16_t poll_key();       // one status poll; reads the key only when one is waiting
uint16_t read_key();       // the BIOS read service, which waits itself
void wait_key();           // polls until a key is waiting; takes nothing
uint16_t peek_key();       // waits, then returns the key at the buffer's head, leaving it
uint16_t shift_state();    // shift-flags byte, high byte 0
// Appends a key word (scan code high, ASCII low) at the buffer's tail; dropped when full.
void stuff_key(uint16_t key_word);
// Copies the word in the tail slot over the word in the head slot.
void copy_tail_key();
