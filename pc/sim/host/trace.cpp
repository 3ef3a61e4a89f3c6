// The event trace file.
#include "pc/sim/host/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "pc/sim/host/config.h"
#include "pc/sim/host/host_files.h"

#include "pc/sim/board/timing.h"
#include "pc/sim/host/run_end.h"

namespace sim {

Trace::~Trace() {
    if (file_) std::fclose(file_);
}

bool Trace::open(const std::string& path) {
    if (file_) std::fclose(file_);
    path_ = path;
    file_ = open_sim_output(path, false, open_error_);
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
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        const std::string message = "TARNWICK_SIM_TRACE: cannot write " + path_ + ": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;  // the end of the run writes no more trace lines
        end_run(SIM_EXIT_FILE_FAILED, message);
    }
}

}  // namespace sim
