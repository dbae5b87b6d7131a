// Ctrl+C handling: the signal handler only sets a flag; code that loops calls
// `check_interrupt()`, which raises UserBreak so that scopes unwind normally.
#pragma once

namespace brix {

// Installs the process's Ctrl+C handling; safe to call more than once.
// POSIX: SIGINT, SIGTERM and SIGHUP (a closed terminal) set the flag.
// SIGPIPE is ignored, so that output to a closed pipe fails instead of
// ending the run; SIGXFSZ is ignored, so that a write beyond the file size
// limit fails with an error that is reported. Windows: the console control
// handler sets the flag for Ctrl+C and Ctrl+Break.
void install_interrupt_handler();
// Whether Ctrl+C was pressed since the start (or the last reset). Safe to
// call from any thread.
bool interrupt_requested();
// Throws UserBreak when Ctrl+C was pressed.
void check_interrupt();
// For tests: forget an earlier Ctrl+C.
void reset_interrupt_for_tests();

}  // namespace brix
