// Any image file: loading never crashes, never reads the part of the buffer the file did
// not fill, and ends with one of the results the checks define, as an oracle computes them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/image_load.h"
#include "app/result.h"
#include "app/settings.h"
#include "optionrom/header.h"
#include "pc/pc.h"
#include "pc/sim/board/machine.h"
#include "tests/support/sim_pc.h"
#include "tests/support/temp_dir.h"

namespace {

sim::Machine* machine = nullptr;
std::string path;

// Fills the block that the load will get (the far heap's first fit) with what would pass
// every check if it were read: an image that looks at unloaded bytes is caught.
void poison_load_buffer() {
    const pc::FarPtr block = pc::far_alloc(LOAD_BUFFER_SIZE);
    const uint8_t pattern[] = {ROM_SIGNATURE_0, ROM_SIGNATURE_1, 0x00};
    for (uint32_t i = 0; i < LOAD_BUFFER_SIZE; ++i)
        machine->store<uint8_t>(sim::Machine::physical(pc::far_add_in_segment(block, uint16_t(i))), pattern[i % 3]);
    pc::far_free(block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static testing_support::SimPc pc;  // behind the seam for the whole run
    machine = &pc.m;
    static const testing_support::TempDir dir("tarnwick-fuzz-image");  // removed at exit
    path = dir.path("image.rom");
    std::snprintf(image_name, IMAGE_NAME_SIZE, "%s", path.c_str());
    // The spinner writes a line per byte to standard output when no window is current.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    poison_load_buffer();

    LoadedImage loaded;
    const Result result = load_image(loaded);

    const size_t read = size < LOAD_BUFFER_SIZE ? size : LOAD_BUFFER_SIZE;
    uint32_t sum = 0;
    for (size_t i = 0; i < read; ++i) sum += data[i];
    Result expected = RESULT_PENDING;
    if (read <= 2 || uint32_t(data[2]) * ROM_UNIT_BYTES != read || size > LOAD_BUFFER_SIZE)
        expected = RESULT_SIZE_ERROR;
    else if (data[0] != ROM_SIGNATURE_0 || data[1] != ROM_SIGNATURE_1)
        expected = RESULT_NOT_BIOS;
    if (result != expected || loaded.bytes_loaded != read || loaded.image_checksum != sum) std::abort();
    if (result == RESULT_PENDING && loaded.image_size != read) std::abort();
    release_image(loaded);
    return 0;
}
