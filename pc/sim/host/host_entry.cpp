// Interrupt handlers that are host code.
#include "pc/sim/host/host_entry.h"

#include <vector>

namespace sim {

namespace {

// Host functions are the process's, not one machine's: every machine sees the same table.
std::vector<pc::CriticalErrorHandler>& critical_error_entries() {
    static std::vector<pc::CriticalErrorHandler> entries;
    return entries;
}

}  // namespace

pc::FarPtr host_critical_error_entry(pc::CriticalErrorHandler handler) {
    std::vector<pc::CriticalErrorHandler>& entries = critical_error_entries();
    size_t index = 0;
    while (index < entries.size() && entries[index] != handler) ++index;
    if (index == entries.size()) entries.push_back(handler);
    return pc::FarPtr{HOST_ENTRY_SEGMENT, uint16_t(index)};
}

pc::CriticalErrorHandler critical_error_entry_at(pc::FarPtr address) {
    const std::vector<pc::CriticalErrorHandler>& entries = critical_error_entries();
    if (address.seg != HOST_ENTRY_SEGMENT || address.off >= entries.size()) return nullptr;
    return entries[address.off];
}

}  // namespace sim
