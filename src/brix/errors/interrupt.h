// Ctrl+C handling: the signal handler only sets a flag; code that loops calls
// `check_interrupt()`, which raises UserBreak so that scopes unwind normally.
#pragma once

namespace brix {

// Installs the handler for Ctrl+C (SIGINT and SIGTERM on POSIX, the console
// control handler for Ctrl+C and Ctrl+Break on Windows); safe to call more
// than once.
void install_interrupt_handler();
// Whether Ctrl+C was pressed since the start (or the last reset).
bool interrupt_requested();
// Throws UserBreak when Ctrl+C was pressed.
void check_interrupt();
// For tests: forget an earlier Ctrl+C.
void reset_interrupt_for_tests();

}  // namespace brix
