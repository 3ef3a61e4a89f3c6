// One INT 21h call for the utilities that ask DOS directly: AH the function, the other
// registers as the caller set them; the registers come back as DOS left them.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

constexpr uint8_t DOS_INTERRUPT = 0x21;

inline pc::Regs dos_call(uint8_t function, pc::Regs regs = pc::Regs{}) {
    regs.ax = pc::Regs::pair(function, regs.al());
    pc::intcall(DOS_INTERRUPT, regs, regs);
    return regs;
}
