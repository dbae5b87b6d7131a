/*
 * Runs a decorated function under an exception handler and keeps that same wrapping, so the group
 * can apply it to each command registered on it.
 */
#include "brix/cmdline/error_handling.h"

#include "brix/cmdline/run_mode.h"

namespace brix::cmdline {

DecoratedFunction handle_exceptions(DecoratedFunction f, handling::ExceptionHandler on_exception) {
    f = debug_option(std::move(f));
    const handling::ExceptionWrapper wrapper = handling::handle_exceptions(std::move(on_exception));
    f.command_error_wrapper = [wrapper](Callback callback) -> Callback {
        // A command with no function gets one that returns an empty Value, so the wrapper always
        // has a callable to wrap.
        if (!callback) callback = [](Context&, Map) { return Value(); };
        return wrapper(std::move(callback));
    };
    f.callback = f.command_error_wrapper(std::move(f.callback));
    return f;
}

DecoratedFunction add_error_handling(DecoratedFunction f, const OnException& on_exception) {
    if (std::holds_alternative<text::UnspecifiedType>(on_exception)) return f;
    return handle_exceptions(std::move(f), std::get<handling::ExceptionHandler>(on_exception));
}

}  // namespace brix::cmdline
