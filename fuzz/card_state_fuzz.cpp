// Any card state file: reading it never crashes, and a state it accepts, saved, reads back
// equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/sim/devices/card.h"
#include "tests/support/temp_dir.h"

namespace {
std::string input_path, saved_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const testing_support::TempDir dir("tarnwick-fuzz-state");  // removed at exit
    input_path = dir.path("card.in");
    saved_path = dir.path("card.state");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    sim::FlashNonVolatile state{false, 0};
    std::string error;
    if (!sim::load_card_state(input_path, state, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (state.boot_blocks_locked & ~(sim::FLASH_BOOT_BLOCK_LOW | sim::FLASH_BOOT_BLOCK_HIGH)) std::abort();
    if (!sim::save_card_state(saved_path, state, error)) std::abort();
    sim::FlashNonVolatile back{!state.sdp_enabled, 0xFF};
    if (!sim::load_card_state(saved_path, back, error)) std::abort();
    if (back.sdp_enabled != state.sdp_enabled || back.boot_blocks_locked != state.boot_blocks_locked) std::abort();
    return 0;
}
