// The simulated PC as the window tests use it: no take-over left behind by a test that
// fails.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/sim_pc.h"
#include "textwin/screen.h"

namespace window_test {

using testing_support::BLANK_CELL;
using testing_support::cell_of;

struct Pc : testing_support::SimPc {
    using SimPc::SimPc;
    ~Pc() { screen_close(); }
};

}  // namespace window_test
