// The event trace of the simulated PC (TARNWICK_SIM_TRACE): one line per event that
// matters, stamped with virtual time, for a person reading what the program did to the
// machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Starts writing to `path` (truncated). Returns false when it cannot be created.
    bool open(const std::string& path);
    bool enabled() const { return file_ != nullptr; }

    // "    12.345678 far-call C000:0003 ds=C000": seconds of virtual time, then the event.
    void event(uint64_t now_ns, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    std::FILE* file_ = nullptr;
};

}  // namespace sim
