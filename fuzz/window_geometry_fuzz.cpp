// Any geometry: windows, boxes, pick lists, menus, a form and the editors of the window
// library, placed from fuzzed rows, columns and sizes with a fuzzed length of text, on a
// card of a fuzzed chip row in a fuzzed text mode, never reach the ROM window: the chip sees
// no cycle, its trace no event, its card file keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/sim/devices/chip_table.h"
#include "tests/core/hostile_geometry.h"

namespace {

// Input: a flags byte, a chip row byte, a text length byte, then the four values top,
// left, height, width: each one byte (-128..127) unless its flag bit asks for two (any
// 16-bit value). Flag bit 4 chooses mode 7, bit 5 adds the boxes placed by their text
// (their alert tune makes such a run slow).
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int16_t value(bool wide) {
        if (!wide) return int8_t(byte());
        const uint8_t low = byte();
        return int16_t(uint16_t(byte()) << 8 | low);
    }
};

constexpr uint8_t FLAG_MONO = 0x10;
constexpr uint8_t FLAG_TEXT_BOXES = 0x20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Output meant for a window goes to standard output while none is current.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const uint8_t flags = in.byte();
    const sim::ChipRow& row = sim::CHIP_ROWS[in.byte() % sim::CHIP_ROW_COUNT];
    const std::string text(in.byte(), 't');
    hostile::Geometry g;
    g.top = in.value(flags & 0x01);
    g.left = in.value(flags & 0x02);
    g.height = in.value(flags & 0x04);
    g.width = in.value(flags & 0x08);

    hostile::GuardedPc pc(row, (flags & FLAG_MONO) ? 7 : 3);
    if (flags & FLAG_TEXT_BOXES) hostile::drive_text_boxes(text.c_str());
    hostile::drive_library(g, text.c_str());
    const std::string contact = pc.chip_contact();
    if (!contact.empty()) {
        std::fprintf(stderr, "the ROM window was reached (%s, top %d left %d height %d width %d, text %zu): %s\n",
                     row.name, g.top, g.left, g.height, g.width, text.size(), contact.c_str());
        std::abort();
    }
    return 0;
}
