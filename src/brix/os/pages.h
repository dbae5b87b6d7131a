// Large blocks of memory straight from the system, for buffers of many
// megabytes that a general allocator would hand out as fresh memory anyway.
#pragma once

#include <cstddef>

namespace brix::os {

// The size of a huge page where the system backs memory with huge pages on
// request (Linux); blocks are aligned to it there.
inline constexpr std::size_t HUGE_PAGE_SIZE = 2 * 1024 * 1024;

// A fresh zero-filled block of `size` bytes, or nullptr when the system has
// none. On Linux the block asks for huge pages (a hint: without them, plain
// pages).
void* allocate_pages(std::size_t size);

// Gives back a block from allocate_pages() with its size.
void free_pages(void* block, std::size_t size);

}  // namespace brix::os
