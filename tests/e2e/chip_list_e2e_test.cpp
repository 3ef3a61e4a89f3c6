// The per-chip reruns of the end-to-end tests (tests/CMakeLists.txt) are on the flash chips
// of the simulator's chip table, every one of them: a chip added to the table is run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pc/sim/devices/chip_table.h"
#include "tests/support/chip_rows.h"

namespace {

TEST(E2eChipListTest, TheRerunsAreOnEveryChipOfTheTableThatAnswersTheCommands) {
    std::vector<std::string> rerun;
    std::istringstream listed(E2E_RERUN_CHIPS);
    for (std::string chip; listed >> chip;) rerun.push_back(chip);
    std::vector<std::string> flash_chips;
    for (const sim::ChipRow& row : testing_support::flash_chip_rows()) flash_chips.push_back(row.name);
    std::sort(rerun.begin(), rerun.end());
    std::sort(flash_chips.begin(), flash_chips.end());
    EXPECT_EQ(rerun, flash_chips) << "E2E_RERUN_CHIPS in tests/CMakeLists.txt";
}

}  // namespace
