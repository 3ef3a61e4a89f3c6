// The near heap. Every block starts with a header holding its size (header included) and
// whether it is in use; blocks lie back to back from the region's start to its end, so the
// next block is found by adding the size. Free neighbours merge as allocation walks over
// them.
#include "dosrt/heap.h"

namespace dosrt {

namespace {
constexpr size_t ALIGNMENT = 8;
constexpr size_t USED = 1;  // in the size's low bit, which the alignment keeps 0
}  // namespace

struct Heap::Header {
    size_t size_and_used;
    size_t padding;  // keeps the block after the header aligned

    size_t size() const { return size_and_used & ~USED; }
    bool used() const { return (size_and_used & USED) != 0; }
    Header* next() { return reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(this) + size()); }
};

namespace {
size_t round_up(size_t n) { return (n + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }
}  // namespace

void Heap::init(void* start, size_t bytes) {
    uint8_t* const begin = static_cast<uint8_t*>(start);
    uint8_t* const aligned = reinterpret_cast<uint8_t*>(round_up(reinterpret_cast<uintptr_t>(begin)));
    const size_t usable = bytes > size_t(aligned - begin) ? (bytes - size_t(aligned - begin)) & ~(ALIGNMENT - 1) : 0;
    first_ = nullptr;
    end_ = aligned + usable;
    if (usable < sizeof(Header)) return;
    first_ = reinterpret_cast<Header*>(aligned);
    first_->size_and_used = usable;
}

void* Heap::allocate(size_t bytes) {
    if (first_ == nullptr || bytes > size_t(end_ - reinterpret_cast<uint8_t*>(first_))) return nullptr;
    const size_t need = round_up(bytes + sizeof(Header));
    for (Header* h = first_; reinterpret_cast<uint8_t*>(h) < end_; h = h->next()) {
        if (h->used()) continue;
        while (reinterpret_cast<uint8_t*>(h->next()) < end_ && !h->next()->used())
            h->size_and_used += h->next()->size();
        if (h->size() < need) continue;
        // Split unless the rest could not hold a block of its own.
        if (h->size() - need >= sizeof(Header) + ALIGNMENT) {
            Header* rest = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(h) + need);
            rest->size_and_used = h->size() - need;
            h->size_and_used = need;
        }
        h->size_and_used |= USED;
        return h + 1;
    }
    return nullptr;
}

void Heap::release(void* block) {
    if (block == nullptr) return;
    Header* h = static_cast<Header*>(block) - 1;
    h->size_and_used &= ~USED;
}

}  // namespace dosrt
