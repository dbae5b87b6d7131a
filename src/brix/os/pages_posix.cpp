#include <sys/mman.h>

#include <cstdint>

#include "brix/os/pages.h"

namespace brix::os {

void* allocate_pages(std::size_t size) {
    // Mapped with room to spare, then trimmed to a block aligned to a huge
    // page, so that the kernel can back it with huge pages.
    void* raw = ::mmap(nullptr, size + HUGE_PAGE_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE_SIZE - 1) / HUGE_PAGE_SIZE * HUGE_PAGE_SIZE;
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + HUGE_PAGE_SIZE;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void free_pages(void* block, std::size_t size) {
    if (block) ::munmap(block, size);
}

}  // namespace brix::os
