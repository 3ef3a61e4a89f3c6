// What the start-up hands the rest of the C library: the near heap's region and the
// environment, copied out of DOS's block into near memory.
#pragma once

#include <stddef.h>

namespace dosrt {

// "NAME=value" strings, ended by a null pointer.
extern char** environment;

void heap_start(void* start, size_t bytes);

}  // namespace dosrt
