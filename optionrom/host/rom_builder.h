// Builds option-ROM images: the demo card's video BIOS and test fixtures. An image is
// 55 AA, a size byte in 512-byte units, initialisation code at offset 3, an identification
// string, a fill, and a checksum byte that makes all its bytes sum to 0 modulo 256.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optionrom/header.h"

namespace rombuild {

constexpr uint32_t CHIP_BYTES = 131'072;
constexpr uint8_t ERASED_BYTE = 0xFF;

struct RomLayout {
    uint8_t size_units = 64;           // 64 x 512 = 32 KB
    bool valid_signature = true;
    bool correct_checksum = true;
    uint8_t fill = 0x00;               // bytes no other field claims
    std::string identification = "TARNWICK DEMO VGA BIOS";
    std::string banner = "TARNWICK demo video BIOS";  // what the initialisation writes on screen
    // The initialisation returns with every register but CS, SS and SP changed (their 32-bit
    // halves too) and the direction flag set, as a careless BIOS may: its caller must keep
    // its own state.
    bool clobbers = false;
    // A PCI data structure naming this adapter (x86 code, the last image, as long as the
    // size byte says), pointed to by the header's word at 18h; without it the image is an
    // ISA card's, and the word at 18h is fill.
    bool pci = false;
    uint16_t pci_vendor = 0, pci_device = 0;
};

// The image: size_units x 512 bytes (at least the fixed header and code; a size byte of 0
// still gives the header so a test can see it refused).
std::vector<uint8_t> build_option_rom(const RomLayout& layout);

// The 128 KB of the demo card's chip: the demo video BIOS at its start, the rest erased.
std::vector<uint8_t> build_demo_chip();

uint8_t byte_sum(const std::vector<uint8_t>& bytes, size_t count);

}  // namespace rombuild
