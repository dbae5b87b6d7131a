#include <csignal>

#include "brix/errors/interrupt.h"
#include "brix/errors/interrupt_flag.h"

namespace brix {

namespace {
extern "C" void on_interrupt(int) { detail::g_interrupted.store(true); }
}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the loop sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace brix
