// Large buffers for liblzma, kept for reuse. The multi-threaded decoder
// allocates an output buffer for every block and frees it once the block is
// taken; from the system, each such buffer is fresh memory that faults in
// page by page. Here a freed large buffer waits to be handed out again for
// the next request of the same size, and large buffers ask the kernel for
// huge pages, so that a whole archive costs a few dozen page faults instead
// of tens of thousands.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <memory>

namespace valdex {

class BufferPool {
  public:
    // Requests of at least LARGE bytes are served from the pool; up to
    // `max_kept` bytes of freed buffers are kept for reuse.
    static constexpr std::size_t LARGE = 1024 * 1024;
    explicit BufferPool(std::size_t max_kept = 32 * 1024 * 1024);
    // Returns the kept buffers to the system; everything handed out must
    // have been freed before (lzma_end does that).
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The allocator to give liblzma; safe to call from its threads.
    const lzma_allocator* allocator() const;

    void* allocate(std::size_t size);
    void release(void* buffer);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace valdex
