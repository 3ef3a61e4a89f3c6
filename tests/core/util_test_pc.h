// The simulated PC as the utility tests use it: a printer on LPT1 printing into a file in
// a directory of the test's own, which is also the current directory while it runs (report
// file names are short DOS names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/sim/bios/bda.h"
#include "pc/sim/dos/dos.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/devices/printer.h"
#include "tests/support/sim_pc.h"
#include "tests/support/temp_dir.h"

namespace util_test {

// The directory comes first: the machine's printer prints into it, and it must outlive
// the machine.
struct PrinterDir {
    testing_support::WorkingDir dir{"tarnwick_util"};
    sim::Config printer_config(std::optional<uint32_t> far_heap_bytes) const {
        sim::Config cfg;
        cfg.printer_path = dir.path("lpt1.out");
        cfg.far_heap_bytes = far_heap_bytes;
        return cfg;
    }
};

struct Pc : PrinterDir, testing_support::SimPc {
    explicit Pc(std::optional<uint32_t> far_heap_bytes = std::nullopt)
        : SimPc(printer_config(far_heap_bytes)) {}

    std::string printed() const { return dir.read("lpt1.out"); }
    uint32_t psp_address(uint16_t offset) { return (uint32_t(m.dos().psp_segment()) << 4) + offset; }
};

}  // namespace util_test
