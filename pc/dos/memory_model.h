// Where the DOS build's code and data lie (dosrt/dos.ld): the code in its own segment, the
// data, heap and stack in another (DS = SS = ES), so a near pointer is an offset in DS.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

namespace realmode {

// The far address DOS needs for a near object (DS:offset).
pc::FarPtr near_far(const void* p);
uint16_t data_segment();
// The far address of a symbol in the code segment (CS:offset): a routine, or a word kept
// beside the code for an interrupt entry, which finds nothing else of the program's.
pc::FarPtr code_far(const void* p);

}  // namespace realmode
