// Error handling of groups and commands: the group's own function runs under
// the handler, and so does every command registered on the group.
#pragma once

#include <variant>

#include "brix/cmdline/decorated.h"
#include "brix/handling/exception_handler.h"
#include "brix/text/unspecified.h"

namespace brix::cmdline {

// A handler, or brix::text::Unspecified for no error handling at all. An
// empty handler means handle_user_error.
using OnException = std::variant<handling::ExceptionHandler, text::UnspecifiedType>;

// Declares -d/--debug on `f` when missing, wraps its function under
// `on_exception` (empty: handle_user_error) and attaches the same wrapping as
// its command error wrapper.
DecoratedFunction handle_exceptions(DecoratedFunction f,
                                    handling::ExceptionHandler on_exception = nullptr);

// handle_exceptions with the handler, or `f` unchanged for Unspecified.
DecoratedFunction add_error_handling(DecoratedFunction f, const OnException& on_exception);

}  // namespace brix::cmdline
