// The standard error handler: reports user breaks, parsing errors and user
// errors in red on standard output and ends the run with their exit status;
// lets every other error (and, in debug mode, every error) go on.
#pragma once

#include <optional>

#include "brix/handling/exception_handler.h"
#include "brix/logging/adapter.h"

namespace brix::handling {

// Handles `error` once: logs it at ERROR through `logger` (the report's log
// message, or an unexpected error's own text; the error's causes and stack
// only when the logger is enabled for DEBUG), prints the report of a user break, parsing
// error or user error followed by a line feed and, outside debug mode,
// throws brix::ExitRequest with the report's exit status. Returns without
// handling: an unexpected error, and any error in debug mode, goes on. An
// error already seen by an inner layer, and an exit request, pass untouched.
void handle_user_error(const CaughtError& error,
                       std::optional<logging::CallableMsgLoggerAdapter> logger = std::nullopt);

// handle_user_error with `logger` in the shape of an ExceptionHandler.
ExceptionHandler user_error_handler(
    std::optional<logging::CallableMsgLoggerAdapter> logger = std::nullopt);

}  // namespace brix::handling
