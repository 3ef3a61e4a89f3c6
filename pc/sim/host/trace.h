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

    // Starts writing to `path` (truncated). Returns false when it cannot be created, and
    // open_error() says why. A line that cannot be written ends the run (SIM_EXIT_FILE_FAILED).
    bool open(const std::string& path);
    const std::string& open_error() const { return open_error_; }
    bool enabled() const { return file_ != nullptr; }

    // "    12.345678 far-call C000:0003 ds=C000": seconds of virtual time, then the event.
    void event(uint64_t now_ns, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string open_error_;
};

}  // namespace sim
