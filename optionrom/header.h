// The header of an option ROM, as a PC's POST finds it on a 2 KB boundary: the signature
// 55 AA, the size byte counting 512-byte units, the initialisation entry the BIOS far-calls,
// and the rule that all the image's bytes sum to 0 modulo 256.
#pragma once

#include <stdint.h>

constexpr uint8_t ROM_SIGNATURE_0 = 0x55;
constexpr uint8_t ROM_SIGNATURE_1 = 0xAA;
constexpr uint16_t ROM_SIZE_BYTE_OFFSET = 2;
constexpr uint16_t ROM_INIT_OFFSET = 3;      // behind the signature and the size byte
constexpr uint32_t ROM_HEADER_BYTES = 3;     // the signature and the size byte
constexpr uint32_t ROM_UNIT_BYTES = 512;     // what the size byte counts
