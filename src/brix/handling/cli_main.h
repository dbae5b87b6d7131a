// The main wrapper: the top of every run and the one place where the exit
// status is decided.
#pragma once

#include <functional>

#include "brix/handling/exception_handler.h"

namespace brix::handling {

// The exit status of a run that ends with an unexpected error (and, in debug
// mode, with any error).
inline constexpr int UNEXPECTED_ERROR_EXIT_STATUS = 3;

// Runs `fn` and returns the process's exit status: 0 when it ends normally
// (or `on_exception` handles its error), the status of an ExitRequest that
// leaves it, or UNEXPECTED_ERROR_EXIT_STATUS for any other error, whose type,
// message, cause chain and stack are then printed on standard error.
// Before `fn` it switches the console to interpret colour sequences, puts a
// handler on standard error at CRITICAL on the root logger when it has none,
// and installs the Ctrl+C handler; `fn` runs under `on_exception` (absent:
// handle_user_error). After it, however it ended, the logging handlers are
// closed (logging::shutdown), so that a log file's last records are
// written, or reported as lost, before the process ends.
int cli_main(const std::function<void()>& fn, ExceptionHandler on_exception = nullptr);

}  // namespace brix::handling
