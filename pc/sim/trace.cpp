// The event trace file.
#include "pc/sim/trace.h"

#include <cstdarg>

#include "pc/sim/timing.h"

namespace sim {

Trace::~Trace() {
    if (file_) std::fclose(file_);
}

bool Trace::open(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Trace::event(uint64_t now_ns, const char* format, ...) {
    if (!file_) return;
    std::fprintf(file_, "%4llu.%06llu ", static_cast<unsigned long long>(now_ns / NS_PER_SECOND),
                 static_cast<unsigned long long>(now_ns % NS_PER_SECOND / NS_PER_US));
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    std::fputc('\n', file_);
    // Line-buffered by hand: the trace of a run that ends abruptly (exit 9, a kill) is
    // what the developer needs most.
    std::fflush(file_);
}

}  // namespace sim
