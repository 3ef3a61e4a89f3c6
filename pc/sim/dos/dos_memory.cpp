// DOS's memory control block chain, whose free blocks are the far heap: first-fit
// allocation, freeing and resizing (INT 21h 48h, 49h, 4Ah).
#include <algorithm>
#include <string>

#include "pc/sim/dos/dos_kernel.h"

namespace sim {

bool Dos::Impl::is_mcb(uint32_t seg) const {
    if (seg >= DOS_CONVENTIONAL_END_SEGMENT) return false;
    const uint8_t s = signature(seg);
    return s == MCB_MORE || s == MCB_LAST;
}

void Dos::Impl::write_mcb(uint32_t seg, uint8_t sig, uint16_t owner_psp, uint16_t paragraphs, const char* name) {
    const uint32_t a = segment_address(seg);
    fill(a, 0, MCB_BYTES);
    store8(a + MCB_SIGNATURE, sig);
    store16(a + MCB_OWNER, owner_psp);
    store16(a + MCB_SIZE, paragraphs);
    if (name) store_bytes(a + MCB_NAME, name, std::min(std::char_traits<char>::length(name), MCB_NAME_BYTES));
}

// 0 when `mcb` is a block of the chain; otherwise why not.
uint16_t Dos::Impl::find_block(uint32_t mcb) const {
    for (uint32_t seg = first_mcb();; seg = following(seg)) {
        if (!is_mcb(seg)) return DOS_ERROR_MCB_DESTROYED;
        if (seg == mcb) return 0;
        if (signature(seg) == MCB_LAST) return DOS_ERROR_INVALID_BLOCK;
    }
}

// DOS joins free blocks only when it next looks for room, taking every free block that
// follows into the one it is looking at.
void Dos::Impl::absorb_free_followers(uint32_t mcb) {
    while (signature(mcb) == MCB_MORE) {
        const uint32_t next = following(mcb);
        if (!is_mcb(next) || owner(next) != MCB_OWNER_FREE) return;
        const uint32_t a = segment_address(mcb);
        store16(a + MCB_SIZE, uint16_t(size(mcb) + size(next) + 1));
        store8(a + MCB_SIGNATURE, signature(next));
    }
}

// Cuts `mcb` to `paragraphs`; what is left over becomes a free block after it.
void Dos::Impl::split(uint32_t mcb, uint16_t paragraphs) {
    if (size(mcb) <= paragraphs) return;
    write_mcb(mcb + 1 + paragraphs, signature(mcb), MCB_OWNER_FREE, uint16_t(size(mcb) - paragraphs - 1), nullptr);
    store8(segment_address(mcb) + MCB_SIGNATURE, MCB_MORE);
    store16(segment_address(mcb) + MCB_SIZE, paragraphs);
}

// First fit, owned by the current process.
Dos::Impl::Allocation Dos::Impl::allocate(uint16_t paragraphs) {
    uint16_t largest = 0;
    for (uint32_t seg = first_mcb();; seg = following(seg)) {
        if (!is_mcb(seg)) return Allocation{DOS_ERROR_MCB_DESTROYED, 0, 0};
        if (owner(seg) == MCB_OWNER_FREE) {
            absorb_free_followers(seg);
            if (size(seg) >= paragraphs) {
                split(seg, paragraphs);
                store16(segment_address(seg) + MCB_OWNER, load16(dos_address(DOS_SDA + SDA_CURRENT_PSP)));
                return Allocation{0, uint16_t(seg + 1), 0};
            }
            largest = std::max(largest, size(seg));
        }
        if (signature(seg) == MCB_LAST) return Allocation{DOS_ERROR_INSUFFICIENT_MEMORY, 0, largest};
    }
}

// Stricter than MS-DOS, which looks only at the signature byte before the block: the block
// must be one of the chain, so that a wild far_free is caught rather than corrupting memory.
uint16_t Dos::Impl::free_block(uint16_t segment) {
    const uint32_t mcb = uint16_t(segment - 1);
    if (const uint16_t error = find_block(mcb)) return error;
    store16(segment_address(mcb) + MCB_OWNER, MCB_OWNER_FREE);
    return 0;
}

void Dos::Impl::allocate_memory(pc::Regs& r) {
    const Allocation a = allocate(r.bx);
    if (a.error) {
        fail(r, a.error);
        if (a.error == DOS_ERROR_INSUFFICIENT_MEMORY) r.bx = a.largest;
        return;
    }
    r.ax = a.segment;
    succeed(r);
}

void Dos::Impl::free_memory(pc::Regs& r) {
    if (const uint16_t error = free_block(r.es)) return fail(r, error);
    succeed(r);
}

// 4Ah. Short of room, the block is left as large as it can be made and BX says how large:
// what MS-DOS 2.1 to 6 do.
void Dos::Impl::resize_memory(pc::Regs& r) {
    const uint32_t mcb = uint16_t(r.es - 1);
    if (const uint16_t error = find_block(mcb)) return fail(r, error);
    absorb_free_followers(mcb);
    if (size(mcb) < r.bx) {
        const uint16_t most = size(mcb);
        fail(r, DOS_ERROR_INSUFFICIENT_MEMORY);
        r.bx = most;
        return;
    }
    split(mcb, r.bx);
    succeed(r);
}

}  // namespace sim
