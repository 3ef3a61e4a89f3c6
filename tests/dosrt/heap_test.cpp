// dosrt's near heap over a region of the test's own: blocks that are aligned, apart and
// inside the region, freed neighbours merged, and null when nothing is large enough.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dosrt/heap.h"

namespace {

constexpr size_t REGION_BYTES = 16384;

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { heap.init(region + 3, REGION_BYTES - 3); }  // a start the heap must align

    bool inside(const void* p, size_t bytes) const {
        const auto* b = static_cast<const uint8_t*>(p);
        return b >= region && b + bytes <= region + REGION_BYTES;
    }

    alignas(16) uint8_t region[REGION_BYTES];
    dosrt::Heap heap;
};

TEST_F(HeapTest, RandomAllocationsStayApartAlignedAndIntact) {
    std::mt19937 random(8);
    struct Live {
        uint8_t* p;
        size_t bytes;
        uint8_t fill;
    };
    std::vector<Live> live;
    for (int i = 0; i < 20000; ++i) {
        if (live.empty() || random() % 3 != 0) {
            const size_t bytes = random() % 300;
            auto* p = static_cast<uint8_t*>(heap.allocate(bytes));
            if (p == nullptr) continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            ASSERT_TRUE(inside(p, bytes));
            const uint8_t fill = uint8_t(random());
            std::memset(p, fill, bytes);
            live.push_back({p, bytes, fill});
        } else {
            const size_t k = random() % live.size();
            const Live& l = live[k];
            ASSERT_TRUE(std::all_of(l.p, l.p + l.bytes, [&](uint8_t b) { return b == l.fill; })) << "block overwritten";
            heap.release(l.p);
            live.erase(live.begin() + long(k));
        }
    }
}

TEST_F(HeapTest, FreedNeighboursMergeIntoOneLargeBlock) {
    std::vector<void*> blocks;
    while (void* p = heap.allocate(100)) blocks.push_back(p);
    EXPECT_GT(blocks.size(), 100u);
    EXPECT_EQ(heap.allocate(100), nullptr);
    for (void* p : blocks) heap.release(p);
    // Freed in order: only merging gives back room for one block of nearly the whole region.
    void* whole = heap.allocate(REGION_BYTES - 64);
    EXPECT_NE(whole, nullptr);
    heap.release(whole);
    heap.release(nullptr);
    EXPECT_EQ(heap.allocate(REGION_BYTES), nullptr);
    EXPECT_NE(heap.allocate(0), nullptr);
}

TEST(Heap, RegionTooSmallForAnyBlock) {
    uint8_t tiny[4];
    dosrt::Heap heap;
    heap.init(tiny, sizeof tiny);
    EXPECT_EQ(heap.allocate(1), nullptr);
}

}  // namespace
