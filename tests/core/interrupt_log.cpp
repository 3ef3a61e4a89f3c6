// The software-interrupt log over the wrapped seam call.
#include "tests/core/interrupt_log.h"

#include <cstdlib>

#include "pc/pc.h"
#include "pc/sim/board/machine.h"

namespace interrupt_log {

namespace {

// The recording in progress, or null. Recording sets and clears it, and __wrap_intcall reads it on
// each interrupt.
Recording* active = nullptr;

constexpr uint8_t INT_VIDEO = 0x10;
constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t DOS_WRITE_CHARACTER = 0x02;
constexpr uint8_t DOS_DIRECT_CONSOLE = 0x06;
constexpr uint8_t DOS_WRITE_STRING = 0x09;
constexpr uint8_t DOS_WRITE_HANDLE = 0x40;
constexpr uint16_t HANDLE_STDOUT = 1, HANDLE_STDERR = 2;

// A handle write counts just for handles 1 and 2: AH=40h with BX=5 is left out.
bool reaches_video_bios(const Call& c) {
    if (c.number == INT_VIDEO) return true;
    if (c.number != INT_DOS) return false;
    return c.ah == DOS_WRITE_CHARACTER || c.ah == DOS_DIRECT_CONSOLE || c.ah == DOS_WRITE_STRING ||
           (c.ah == DOS_WRITE_HANDLE && (c.bx == HANDLE_STDOUT || c.bx == HANDLE_STDERR));
}

}  // namespace

// A second recording would take the first one's calls, and whichever ended first would clear the
// pointer for both.
Recording::Recording() {
    if (active != nullptr) std::abort();
    active = this;
}

Recording::~Recording() { active = nullptr; }

std::vector<Call> Recording::video_bios_calls(uint64_t from_ns, uint64_t to_ns) const {
    std::vector<Call> found;
    for (const Call& c : calls_)
        if (c.at_ns >= from_ns && c.at_ns < to_ns && reaches_video_bios(c)) found.push_back(c);
    return found;
}

}  // namespace interrupt_log

extern "C" void __real_intcall(uint8_t number, const pc::Regs& in, pc::Regs& out);

extern "C" void __wrap_intcall(uint8_t number, const pc::Regs& in, pc::Regs& out) {
    // Logged before the real call, so at_ns is the time of the request and not of its end. Without
    // an installed machine there is no clock to read.
    if (interrupt_log::active != nullptr && sim::machine_installed())
        interrupt_log::active->record({number, in.ah(), in.bx, sim::machine().now_ns()});
    __real_intcall(number, in, out);
}
