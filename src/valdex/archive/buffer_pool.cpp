/*
 * Serves requests below LARGE with malloc and larger ones with page mappings rounded up to whole
 * huge pages, tracked in handed_out with their mapped size. On release, a mapping goes into kept
 * while kept_bytes stays within max_kept; otherwise it goes back to the system. allocate reuses a
 * kept mapping only of exactly the same rounded size. The lzma_allocator routes liblzma's calls
 * here through `opaque`, which points at the pool.
 */
#include "valdex/archive/buffer_pool.h"

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "brix/os/pages.h"

namespace valdex {

namespace {
// Sizes are rounded up to whole huge pages, so that buffers of nearly the
// same size (the compressed blocks) share one size and can be reused.
std::size_t round_to_huge_pages(std::size_t size) {
    constexpr std::size_t PAGE = brix::os::HUGE_PAGE_SIZE;
    // If HUGE_PAGE_SIZE were 2 MiB, requests of 3 MiB and 3.5 MiB would both map 4 MiB, so a
    // buffer freed by one could serve the other.
    return (size + PAGE - 1) / PAGE * PAGE;
}
}  // namespace

struct BufferPool::State {
    std::size_t max_kept;
    lzma_allocator allocator{};
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> handed_out;  // large buffers in use, by mapped size
    std::vector<std::pair<void*, std::size_t>> kept;    // freed large buffers
    std::size_t kept_bytes = 0;
};

BufferPool::BufferPool(std::size_t max_kept) : state_(std::make_unique<State>()) {
    state_->max_kept = max_kept;
    // opaque is the pool itself, so the pool must outlive every use of the allocator.
    state_->allocator.opaque = this;
    state_->allocator.alloc = [](void* pool, std::size_t count, std::size_t size) -> void* {
        // An overflowing count * size returns nullptr, which liblzma sees as an allocation
        // failure.
        if (size != 0 && count > SIZE_MAX / size) return nullptr;
        return static_cast<BufferPool*>(pool)->allocate(count * size);
    };
    state_->allocator.free = [](void* pool, void* buffer) {
        static_cast<BufferPool*>(pool)->release(buffer);
    };
}

BufferPool::~BufferPool() {
    for (const auto& [buffer, size] : state_->kept) brix::os::free_pages(buffer, size);
    for (const auto& [buffer, size] : state_->handed_out) brix::os::free_pages(buffer, size);
}

const lzma_allocator* BufferPool::allocator() const {
    return &state_->allocator;
}

void* BufferPool::allocate(std::size_t size) {
    if (size < LARGE) return std::malloc(size);
    const std::size_t mapped = round_to_huge_pages(size);
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // A linear search for an exact size; the kept list is bounded by max_kept bytes of mappings of
    // at least LARGE each.
    for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
        if (it->second != mapped) continue;
        void* buffer = it->first;
        s.kept.erase(it);
        s.kept_bytes -= mapped;
        s.handed_out.emplace(buffer, mapped);
        return buffer;
    }
    void* buffer = brix::os::allocate_pages(mapped);
    if (!buffer) return nullptr;  // liblzma reports LZMA_MEM_ERROR
    s.handed_out.emplace(buffer, mapped);
    return buffer;
}

void BufferPool::release(void* buffer) {
    if (!buffer) return;
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const auto found = s.handed_out.find(buffer);
    // A pointer not in handed_out came from malloc, so it is freed with free, outside the lock.
    if (found == s.handed_out.end()) {
        lock.unlock();
        std::free(buffer);
        return;
    }
    const std::size_t mapped = found->second;
    s.handed_out.erase(found);
    // With max_kept at 32 MiB and 28 MiB kept, a freed 4 MiB mapping is kept, while a freed 6 MiB
    // one is unmapped.
    if (s.kept_bytes + mapped <= s.max_kept) {
        s.kept.emplace_back(buffer, mapped);
        s.kept_bytes += mapped;
        return;
    }
    lock.unlock();
    brix::os::free_pages(buffer, mapped);
}

}  // namespace valdex
