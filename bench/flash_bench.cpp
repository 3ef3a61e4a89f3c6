// Programming a 388-page image with the driver on each simulated flash chip: the simulated
// time it takes against the chip's own floor (pages x (byte-load time-out + page-write
// time)), and the host time one simulated second of it costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "flash/page_write.h"
#include "flash/protocol.h"
#include "machine/hardware.h"
#include "optionrom/host/rom_builder.h"
#include "pc/sim/devices/chip_table.h"
#include "pc/sim/devices/flash_card.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/chip_rows.h"
#include "tests/support/sim_pc.h"

namespace {

constexpr uint16_t PAGES = 388;

void BM_WriteImage(benchmark::State& state, const sim::ChipRow* chip, sim::ChipFaultKind fault) {
    const sim::ChipRow& row = *chip;
    const sim::ChipFault chip_fault{fault, 0};
    const sim::ChipTiming timing = sim::chip_timing(row, chip_fault);
    std::vector<uint8_t> image(size_t(PAGES) * FLASH_PAGE_SIZE);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 29 + 7);

    uint64_t simulated_ns = 0, host_ns = 0, pages_wrong = 0;
    for (auto _ : state) {
        testing_support::SimPc pc({}, std::make_unique<sim::FlashCard>(row, chip_fault, rombuild::build_demo_chip(),
                                                                       sim::FlashNonVolatile{row.sdp_at_shipment, 0}));
        sim::Machine& m = pc.m;
        const auto& card = *static_cast<const sim::FlashCard*>(m.rom_window());
        uint8_t manufacturer, device;
        flash_read_id(FLASH_ID_MODE_3BYTE, manufacturer, device);  // as the program starts its clock

        const uint64_t start_ns = m.now_ns();
        const auto host_start = std::chrono::steady_clock::now();
        uint16_t differs_at;
        for (uint16_t p = 0; p < PAGES; ++p)
            flash_write_page(uint16_t(p * FLASH_PAGE_SIZE), &image[size_t(p) * FLASH_PAGE_SIZE], differs_at);
        host_ns += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                                 host_start).count());
        simulated_ns += m.now_ns() - start_ns;
        for (uint16_t p = 0; p < PAGES; ++p)
            for (uint16_t i = 0; i < FLASH_PAGE_SIZE; ++i)
                if (card.bytes()[size_t(p) * FLASH_PAGE_SIZE + i] != image[size_t(p) * FLASH_PAGE_SIZE + i]) {
                    ++pages_wrong;
                    break;
                }
    }
    const double runs = double(state.iterations());
    const double floor_ns = double(PAGES) * double(timing.byte_load_timeout_ns + timing.page_write_ns);
    state.counters["simulated_s"] = double(simulated_ns) / runs / sim::NS_PER_SECOND;
    state.counters["floor_s"] = floor_ns / sim::NS_PER_SECOND;
    state.counters["over_floor"] = double(simulated_ns) / runs / floor_ns;
    state.counters["host_s_per_simulated_s"] = double(host_ns) / double(simulated_ns);
    state.counters["pages_wrong"] = double(pages_wrong) / runs;
}

// Every flash chip of the table (the rows that answer commands) at its typical times, and
// the default chip at its longest.
[[maybe_unused]] const bool REGISTERED = [] {
    for (const sim::ChipRow& row : testing_support::flash_chip_rows()) {
        benchmark::RegisterBenchmark(("BM_WriteImage/" + std::string(row.name)).c_str(), BM_WriteImage, &row,
                                     sim::ChipFaultKind::None)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_WriteImage/sst29ee010_slow", BM_WriteImage, sim::find_chip_row("sst29ee010"),
                                 sim::ChipFaultKind::Slow)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
