#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "brix/errors/interrupt.h"
#include "brix/errors/interrupt_flag.h"

namespace brix {

namespace {

// The console calls this on a thread of its own. Ctrl+C and Ctrl+Break only
// raise the flag, so the main thread unwinds its scopes; closing the window,
// logging off and shutting down end the process whatever a handler returns,
// so those are left to the next handler.
BOOL WINAPI on_console_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    detail::g_interrupted.store(true, std::memory_order_relaxed);
    return TRUE;
}

}  // namespace

void install_interrupt_handler() {
    static const bool installed = ::SetConsoleCtrlHandler(on_console_control, TRUE) != 0;
    (void)installed;
}

}  // namespace brix
