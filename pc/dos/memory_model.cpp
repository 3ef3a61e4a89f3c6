// The segments of the DOS build's code and data, as the processor holds them.
#include "pc/dos/memory_model.h"

namespace realmode {

uint16_t data_segment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

pc::FarPtr near_far(const void* p) { return pc::far_ptr(data_segment(), uint16_t(reinterpret_cast<uint32_t>(p))); }

pc::FarPtr code_far(const void* p) {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return pc::far_ptr(cs, uint16_t(reinterpret_cast<uint32_t>(p)));
}

}  // namespace realmode
