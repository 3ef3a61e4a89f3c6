// The whole write action on the simulated PC, headless, as a user runs it: a 65,536-byte
// image onto the SST card with backup declined, confirmation and verification. Reported:
// its simulated duration against the chip's floor (pages x (byte-load time-out + page-write
// time)) and against the sum of the program's own waits (the identification's and every
// page's settling delays), and the host milliseconds one simulated second of it costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/identify.h"
#include "app/main_screen.h"
#include "app/result.h"
#include "app/settings.h"
#include "flash/page_write.h"
#include "flash/protocol.h"
#include "optionrom/host/rom_builder.h"
#include "pc/host/headless.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint8_t IMAGE_UNITS = 128;  // 65,536 bytes, the whole window: the largest image the program loads

void BM_WriteActionSst(benchmark::State& state) {
    const sim::ChipRow& row = testing_support::chip_row("sst29ee010");
    const sim::ChipTiming timing = sim::chip_timing(row, sim::ChipFault{});
    rombuild::RomLayout layout;
    layout.size_units = IMAGE_UNITS;
    layout.fill = 0x90;
    const std::vector<uint8_t> image = rombuild::build_option_rom(layout);
    const testing_support::TempDir dir("tarnwick-bench");
    dir.write("image.rom", std::string(image.begin(), image.end()));
    const std::string path = dir.path("image.rom");

    uint64_t simulated_ns = 0, host_ns = 0;
    Result result = RESULT_PENDING;
    for (auto _ : state) {
        testing_support::SimPc pc({}, std::make_unique<sim::FlashCard>(row, sim::ChipFault{},
                                                                       rombuild::build_demo_chip(),
                                                                       sim::FlashNonVolatile{row.sdp_at_shipment, 0}));
        sim::Machine& m = pc.m;
        host::HeadlessFrontEnd keys(host::KeySupply({host::ScriptKey('n'), host::ScriptKey('y'), host::ScriptKey('x')}));
        m.set_front_end(&keys);
        manufacturer_index = device_index = -1;
        std::snprintf(image_name, IMAGE_NAME_SIZE, "%s", path.c_str());
        action = ACTION_WRITE;
        verify_after_write = 1;

        const auto host_start = std::chrono::steady_clock::now();
        result = main_screen(identify_chip());
        host_ns += uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - host_start).count());
        simulated_ns += m.now_ns();
        m.set_front_end(nullptr);
    }
    if (result != RESULT_OK) state.SkipWithError("the write action failed");

    const double runs = double(state.iterations());
    const double pages = double(image.size() / FLASH_PAGE_SIZE);
    const double floor_ns = pages * double(timing.byte_load_timeout_ns + timing.page_write_ns);
    const double waits_ns = (2 * FLASH_COMMAND_WAIT_S + pages * FLASH_LOAD_WAIT_S) * sim::NS_PER_SECOND;
    const double simulated = double(simulated_ns) / runs;
    state.counters["simulated_s"] = simulated / sim::NS_PER_SECOND;
    state.counters["over_chip_floor"] = simulated / floor_ns;
    state.counters["over_own_waits"] = simulated / waits_ns;
    state.counters["host_ms_per_simulated_s"] = 1'000 * double(host_ns) / double(simulated_ns);
}
BENCHMARK(BM_WriteActionSst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
