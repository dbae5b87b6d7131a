#include "brix/errors/interrupt.h"

#include <atomic>

#include "brix/errors/error.h"
#include "brix/errors/interrupt_flag.h"

namespace brix {

namespace detail {
// Lock-free, so a signal handler may set it; on Windows the console's control
// handler sets it from a thread of its own.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace detail

bool interrupt_requested() { return detail::g_interrupted.load(); }

void check_interrupt() {
    if (detail::g_interrupted.load()) throw UserBreak();
}

void reset_interrupt_for_tests() { detail::g_interrupted.store(false); }

}  // namespace brix
