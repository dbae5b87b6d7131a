#include "brix/handling/exception_handler.h"

#include "brix/errors/error.h"
#include "brix/handling/handle_user_error.h"

namespace brix::handling {

CaughtError caught_error(std::exception_ptr error) {
    CaughtError caught{error_type_name(error), error, {}};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        caught.stack = e.stack();
    } catch (...) {
        // Foreign errors carry no stack; where they were caught is the best there is.
        caught.stack = StackTrace::capture(1);
    }
    return caught;
}

namespace detail {

Value call_handler_for_current(const ExceptionHandler& handler, const Map& options) {
    return handler(caught_error(std::current_exception()), options);
}

ExceptionHandler or_standard_handler(ExceptionHandler handler) {
    return handler ? std::move(handler) : user_error_handler();
}

}  // namespace detail

}  // namespace brix::handling
