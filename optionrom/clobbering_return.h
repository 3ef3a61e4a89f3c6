// Real-mode code that returns far with every register but CS, SS and SP changed (their
// 32-bit halves too) and the direction flag set, as a careless BIOS may: the end of
// mkrom's --clobber initialisation, and the DOS checks' far-call stub. Plain bytes, so the
// DOS build can carry them too.
#pragma once

#include <stdint.h>

namespace rombuild {

constexpr uint8_t CLOBBERING_RETURN[] = {
    0x66, 0xB8, 0xEF, 0xBE, 0xAD, 0xDE,  // mov eax, 0DEADBEEFh
    0x66, 0xBB, 0xEF, 0xBE, 0xAD, 0xDE,  // mov ebx, ...
    0x66, 0xB9, 0xEF, 0xBE, 0xAD, 0xDE,  // mov ecx, ...
    0x66, 0xBA, 0xEF, 0xBE, 0xAD, 0xDE,  // mov edx, ...
    0x66, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE,  // mov esi, ...
    0x66, 0xBF, 0xEF, 0xBE, 0xAD, 0xDE,  // mov edi, ...
    0x66, 0xBD, 0xEF, 0xBE, 0xAD, 0xDE,  // mov ebp, ...
    0x31, 0xC0,                          // xor ax, ax
    0x8E, 0xD8,                          // mov ds, ax
    0x8E, 0xC0,                          // mov es, ax
    0x8E, 0xE0,                          // mov fs, ax
    0x8E, 0xE8,                          // mov gs, ax
    0xFD,                                // std
    0xCB,                                // retf
};

}  // namespace rombuild
