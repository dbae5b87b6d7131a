// Running code under an error handler. A handler is told about an error that
// leaves the code; a true result means it handled the error (the call returns
// that result instead), a false or null result lets the same error go on.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "brix/errors/stack_trace.h"
#include "brix/value/value.h"

namespace brix::handling {

// What a handler is told about one error.
struct CaughtError {
    std::string kind;          // the error's type name ("UserError", "std::runtime_error")
    std::exception_ptr error;  // the error itself
    StackTrace stack;          // where it was made (for foreign errors: where it was caught)
};

// The kind, stack and error of `error`.
CaughtError caught_error(std::exception_ptr error);

// A handler: the error and the named options of its scope -> a result,
// truthy when the error is handled.
using ExceptionHandler = std::function<Value(const CaughtError& error, const Map& options)>;

namespace detail {

// The result of `fn` as a Value (null for functions that return nothing).
template <typename Fn>
Value call_for_value(Fn& fn) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
        fn();
        return Value();
    } else {
        return Value(fn());
    }
}

// Calls `handler` for the error being handled in the enclosing catch block.
Value call_handler_for_current(const ExceptionHandler& handler, const Map& options);

// The standard handler (handle_user_error without a logger) when `handler` is empty.
ExceptionHandler or_standard_handler(ExceptionHandler handler);

}  // namespace detail

// Calls `fn` and returns its result as a Value (null when it returns
// nothing). When an error of any kind leaves it (interrupts and exit requests
// included), `handler` is told; a truthy result is returned instead,
// otherwise the same error goes on. Without a handler, just calls `fn`.
template <typename Fn>
Value call_in_exc_handling_context(Fn&& fn, const ExceptionHandler& handler = nullptr,
                                   const Map& options = {}) {
    if (!handler) return detail::call_for_value(fn);
    try {
        return detail::call_for_value(fn);
    } catch (...) {
        Value result = detail::call_handler_for_current(handler, options);
        if (result.truthy()) return result;
        throw;
    }
}

// The scope form: runs `body` under `handler` (absent: handle_user_error),
// passing `options` on to the handler; a handled error ends the scope normally.
template <typename Body>
void handling_exceptions(Body&& body, ExceptionHandler handler = nullptr, const Map& options = {}) {
    call_in_exc_handling_context(body, detail::or_standard_handler(std::move(handler)), options);
}

// `fn` wrapped so that each call runs under `handler` (absent:
// handle_user_error); the wrapper takes fn's arguments and returns a Value.
template <typename Fn>
auto handle_exceptions_decorator(Fn fn, ExceptionHandler handler = nullptr) {
    return [fn = std::move(fn),
            handler = detail::or_standard_handler(std::move(handler))](auto&&... args) -> Value {
        return call_in_exc_handling_context(
            [&]() -> decltype(auto) { return fn(std::forward<decltype(args)>(args)...); }, handler);
    };
}

// A wrapper maker bound to one handler: a group applies it to its own
// function and to each command registered on it.
class ExceptionWrapper {
  public:
    explicit ExceptionWrapper(ExceptionHandler handler)
        : handler_(detail::or_standard_handler(std::move(handler))) {}
    // `fn` wrapped by handle_exceptions_decorator with this handler.
    template <typename Fn>
    auto operator()(Fn fn) const {
        return handle_exceptions_decorator(std::move(fn), handler_);
    }
    // The handler every wrapped function runs under.
    const ExceptionHandler& handler() const { return handler_; }

  private:
    ExceptionHandler handler_;
};

// The wrapper maker for `on_exception` (absent: handle_user_error).
inline ExceptionWrapper handle_exceptions(ExceptionHandler on_exception = nullptr) {
    return ExceptionWrapper(std::move(on_exception));
}

}  // namespace brix::handling
