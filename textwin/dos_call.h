// One INT 21h call for the library's direct requests to DOS (pc/dos_functions.h names
// the functions): AH the function, the other registers as the caller set them; the
// registers come back as DOS left them (carry set and AX the error code on failure).
#pragma once

#include <stdint.h>

#include "pc/dos_functions.h"
#include "pc/pc.h"

inline pc::Regs dos_call(uint8_t function, pc::Regs regs = pc::Regs{}) {
    regs.ax = pc::Regs::pair(function, regs.al());
    pc::intcall(DOS_INTERRUPT, regs, regs);
    return regs;
}
