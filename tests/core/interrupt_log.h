// Every software interrupt the code above the seam makes, as a logic analyser on the CPU
// would see its INT instructions: the unit tests are linked with --wrap=intcall, so each
// call passes through here on its way to the simulated PC's services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace interrupt_log {

struct Call {
    uint8_t number;
    uint8_t ah;   // the service asked for
    uint16_t bx;  // for INT 21h writes, the handle
    uint64_t at_ns;  // the machine's virtual time when it was made
};

// Records while it lives (one at a time).
class Recording {
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    const std::vector<Call>& calls() const { return calls_; }
    // The calls that run the video BIOS or write to the DOS console (which goes through
    // it), made at or after `from_ns` and before `to_ns`.
    std::vector<Call> video_bios_calls(uint64_t from_ns, uint64_t to_ns) const;
    void record(const Call& call) { calls_.push_back(call); }

private:
    std::vector<Call> calls_;
};

}  // namespace interrupt_log
