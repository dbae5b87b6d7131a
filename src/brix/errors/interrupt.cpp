#include "brix/errors/interrupt.h"

#include <atomic>

#include "brix/errors/error.h"
#include "brix/errors/interrupt_flag.h"

namespace brix {

namespace detail {
// Set by the signal handler (on Windows by the console's control handler, on
// a thread of its own) and read by worker threads too: a lock-free atomic is
// both safe in a handler and free of data races.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace detail

bool interrupt_requested() {
    return detail::g_interrupted.load(std::memory_order_relaxed);
}

void check_interrupt() {
    if (interrupt_requested()) throw UserBreak();
}

void reset_interrupt_for_tests() {
    detail::g_interrupted.store(false, std::memory_order_relaxed);
}

}  // namespace brix
