#include "valdex/archive/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace valdex {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

TEST(BufferPool, FreedLargeBuffersServeTheNextRequestOfTheirSizeUpToTheLimit) {
    BufferPool pool(4 * MiB);
    void* first = pool.allocate(3 * MiB);
    void* second = pool.allocate(3 * MiB + 1000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 1, 3 * MiB);  // the whole size is usable
    pool.release(first);
    pool.release(second);  // over the limit of 4 MiB kept: given back to the system
    // Nearly the same size shares a size (whole huge pages), so the kept one serves it.
    EXPECT_EQ(pool.allocate(3 * MiB + 5000), first);
    pool.release(first);

    // Small requests and nothing at all go to the ordinary heap.
    void* small = pool.allocate(100);
    ASSERT_NE(small, nullptr);
    pool.release(small);
    pool.release(nullptr);

    // Through liblzma's allocator interface, with its overflow check.
    const lzma_allocator* allocator = pool.allocator();
    void* through = allocator->alloc(allocator->opaque, 1, 2 * MiB);
    ASSERT_NE(through, nullptr);
    allocator->free(allocator->opaque, through);
    EXPECT_EQ(allocator->alloc(allocator->opaque, SIZE_MAX / 2, 4), nullptr);
}

}  // namespace
}  // namespace valdex
