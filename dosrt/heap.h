// The near heap: first fit over one region (on DOS, the data segment between the stack and
// the end of the program's memory block), neighbouring free blocks merged. Pure; the host
// tests it over a region of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace dosrt {

class Heap {
public:
    // The region; its start is rounded up to the block alignment.
    void init(void* start, size_t bytes);
    // At least `bytes` bytes, aligned for any type the program uses, or null.
    void* allocate(size_t bytes);
    void release(void* block);  // null is ignored

private:
    struct Header;
    Header* first_ = nullptr;
    uint8_t* end_ = nullptr;
};

}  // namespace dosrt
