// Errors and warnings of the console module's users, logged and made in one
// step, so that every failure reaches the log in the same way.
#pragma once

#include <concepts>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "brix/errors/user_error.h"
#include "brix/logging/adapter.h"
#include "brix/value/value.h"

namespace qv {

// One log call at a fixed level of one logger: a %-format and its arguments.
using LogFunction = std::function<void(std::string_view format, const brix::List& args)>;
// The log function of `level` (brix::logging::INFO, ...) on `logger`.
LogFunction log_function(brix::logging::CallableMsgLoggerAdapter logger, int level);

// The logger "qv" of this module's own errors.
const brix::logging::CallableMsgLoggerAdapter& base_logger();

// An error type `error` and `make_error` can make from a message alone.
template <typename Cls>
concept MessageError =
    std::derived_from<Cls, brix::Error> && std::constructible_from<Cls, std::string>;

namespace detail {
// When called inside a catch block of one of our errors, gives `made` that
// error's stack, so the new error points where the failure happened.
void take_handled_stack(brix::Error& made);
}  // namespace detail

// Logs `msg` at error level on `log`, with the stack of the logging code in
// the record unless `Cls` is a brix::UserError (which the user can mend, so a
// stack says nothing); returns, without throwing, a new `Cls` with message
// `msg`, carrying the stack of the error being handled when made while one is.
template <MessageError Cls>
Cls error(const brix::logging::CallableMsgLoggerAdapter& log, std::string msg,
          std::source_location where = std::source_location::current()) {
    const brix::logging::LogOptions options{.stack_info = !std::derived_from<Cls, brix::UserError>};
    log.error(options, brix::logging::Msg("%s", where), msg);
    Cls made(std::move(msg));
    detail::take_handled_stack(made);
    return made;
}

// Calls `log_method` with `msg`, then returns a new `Cls` as `error` does.
template <MessageError Cls>
Cls make_error(const LogFunction& log_method, std::string msg) {
    log_method("%s", brix::List{msg});
    Cls made(std::move(msg));
    detail::take_handled_stack(made);
    return made;
}

// Logs `msg` at warning level on `log`, then issues a user warning with it,
// both attributed to the caller's source location.
void warn(const brix::logging::CallableMsgLoggerAdapter& log, std::string msg,
          std::source_location where = std::source_location::current());

}  // namespace qv
