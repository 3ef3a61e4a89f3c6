// The clock's busy wait on the simulated PC: how much host time one simulated second of
// delay() costs, and how close the wait comes to its span (virtual time waited / asked).
#include <benchmark/benchmark.h>

#include "machine/clock.h"
#include "pc/sim/board/machine.h"
#include "pc/sim/board/timing.h"
#include "tests/support/sim_pc.h"

namespace {

void BM_DelayOneSimulatedSecond(benchmark::State& state) {
    testing_support::SimPc pc;
    const sim::Machine& m = pc.m;
    clock_read_us();  // the clock starts, as at the program's start
    uint64_t virtual_ns = 0;
    const double seconds = double(state.range(0)) / 1e6;
    for (auto _ : state) {
        const uint64_t start = m.now_ns();
        delay(seconds);
        virtual_ns += m.now_ns() - start;
    }
    // Host seconds per simulated second is the reciprocal of this rate.
    state.counters["simulated_s_per_host_s"] =
        benchmark::Counter(double(virtual_ns) / sim::NS_PER_SECOND, benchmark::Counter::kIsRate);
    state.counters["waited_over_asked"] =
        double(virtual_ns) / (seconds * sim::NS_PER_SECOND * double(state.iterations()));
}
BENCHMARK(BM_DelayOneSimulatedSecond)->Arg(1'000)->Arg(10'000)->Arg(1'000'000);

}  // namespace
