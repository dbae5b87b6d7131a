#include "brix/errors/interrupt.h"

#include <atomic>
#include <csignal>

#include "brix/errors/error.h"

namespace brix {

namespace {
// Set by the signal handler and read by worker threads too: a lock-free
// atomic is both safe in a handler and free of data races.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    g_interrupted.store(true, std::memory_order_relaxed);
}
}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the loop sees the flag
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ignore, nullptr);
}

bool interrupt_requested() {
    return g_interrupted.load(std::memory_order_relaxed);
}

void check_interrupt() {
    if (interrupt_requested()) throw UserBreak();
}

void reset_interrupt_for_tests() {
    g_interrupted.store(false, std::memory_order_relaxed);
}

}  // namespace brix
