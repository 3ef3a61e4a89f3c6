// Every flash chip the simulator models: the chip table's rows that answer the flash
// commands (the plain ROM row does not). Tests and benchmarks that run "on every chip" take
// their rows from here, so a chip added to the table is covered without a list to update.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/sim/devices/chip_table.h"

namespace testing_support {

// References to the table's own rows: a simulated chip keeps a reference to its row.
inline std::vector<std::reference_wrapper<const sim::ChipRow>> flash_chip_rows() {
    std::vector<std::reference_wrapper<const sim::ChipRow>> rows;
    for (uint32_t i = 0; i < sim::CHIP_ROW_COUNT; ++i)
        if (sim::CHIP_ROWS[i].answers_commands) rows.push_back(sim::CHIP_ROWS[i]);
    return rows;
}

// The row of the one chip a test means by name; a name the table lacks ends the test
// with an exception rather than a null row.
inline const sim::ChipRow& chip_row(const char* name) {
    const sim::ChipRow* found = sim::find_chip_row(name);
    if (found == nullptr) throw std::invalid_argument(std::string("no chip row ") + name);
    return *found;
}

}  // namespace testing_support
