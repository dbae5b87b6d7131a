#include "brix/errors/interrupt.h"

#include <atomic>
#include <csignal>

#include "brix/errors/error.h"

namespace brix {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }
}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the loop sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupt_requested() { return g_interrupted != 0; }

void check_interrupt() {
    if (g_interrupted) throw UserBreak();
}

void reset_interrupt_for_tests() { g_interrupted = 0; }

}  // namespace brix
