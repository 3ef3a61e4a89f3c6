// One INT 21h call for the library's direct requests to DOS, and the functions it asks
// for: AH the function, the other registers as the caller set them; the registers come
// back as DOS left them (carry set and AX the error code on failure).
#pragma once

#include <stdint.h>

#include "pc/pc.h"

constexpr uint8_t DOS_INTERRUPT = 0x21;

constexpr uint8_t DOS_SET_VECTOR = 0x25;
constexpr uint8_t DOS_GET_DATE = 0x2A;
constexpr uint8_t DOS_GET_TIME = 0x2C;
constexpr uint8_t DOS_INDOS_ADDRESS = 0x34;
constexpr uint8_t DOS_GET_VECTOR = 0x35;
constexpr uint8_t DOS_CREATE = 0x3C;
constexpr uint8_t DOS_OPEN = 0x3D;
constexpr uint8_t DOS_CLOSE = 0x3E;
constexpr uint8_t DOS_READ = 0x3F;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_DUPLICATE = 0x45;
constexpr uint8_t DOS_LIST_OF_LISTS = 0x52;
constexpr uint8_t DOS_GET_PSP = 0x62;
constexpr uint8_t DOS_SET_HANDLE_COUNT = 0x67;

inline pc::Regs dos_call(uint8_t function, pc::Regs regs = pc::Regs{}) {
    regs.ax = pc::Regs::pair(function, regs.al());
    pc::intcall(DOS_INTERRUPT, regs, regs);
    return regs;
}
