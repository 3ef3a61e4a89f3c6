// The simulated PC as the utility tests use it: a printer on LPT1 printing into a file in
// a directory of the test's own, which is also the current directory while it runs (report
// file names are short DOS names).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "pc/sim/bda.h"
#include "pc/sim/dos.h"
#include "pc/sim/machine.h"
#include "pc/sim/printer.h"

namespace util_test {

struct WorkDir {
    std::filesystem::path path, previous = std::filesystem::current_path();
    WorkDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick_util_XXXXXX").string();
        path = mkdtemp(pattern.data());
        std::filesystem::current_path(path);
    }
    ~WorkDir() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

inline sim::Config printer_config(const WorkDir& dir, std::optional<uint32_t> far_heap_bytes) {
    sim::Config cfg;
    cfg.printer_path = (dir.path / "lpt1.out").string();
    cfg.far_heap_bytes = far_heap_bytes;
    return cfg;
}

struct Pc {
    WorkDir dir;
    sim::Config cfg;
    sim::Machine m;
    sim::ScopedMachine use;
    explicit Pc(std::optional<uint32_t> far_heap_bytes = std::nullopt)
        : cfg(printer_config(dir, far_heap_bytes)), m(cfg), use(m) {}

    std::string printed() const { return dir.contents("lpt1.out"); }
    uint32_t psp_address(uint16_t offset) { return (uint32_t(m.dos().psp_segment()) << 4) + offset; }
};

}  // namespace util_test
