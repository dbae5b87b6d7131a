/*
 * Builds log callbacks and the module logger, copies the stack of the error being handled onto
 * newly made errors, and sends warnings both to the log and to the warning system.
 */
#include "qv/diagnostics.h"

#include <exception>

#include "qv/warnings.h"

namespace qv {

LogFunction log_function(brix::logging::CallableMsgLoggerAdapter logger, int level) {
    // The adapter is captured by value, so the function keeps working after the caller's adapter
    // is gone.
    return [logger, level](std::string_view format, const brix::List& args) {
        logger.logger().log(level, format, args);
    };
}

const brix::logging::CallableMsgLoggerAdapter& base_logger() {
    // Made once, on the first call.
    static const brix::logging::CallableMsgLoggerAdapter logger = brix::logging::get_logger("qv");
    return logger;
}

namespace detail {

void take_handled_stack(brix::Error& made) {
    // Outside a catch block there is no current exception, and the new error keeps its own stack.
    const std::exception_ptr handled = std::current_exception();
    if (!handled) return;
    try {
        // Rethrowing is the only way to learn the type of the exception being handled.
        std::rethrow_exception(handled);
    } catch (const brix::Error& e) {
        made.set_stack(e.stack());
    } catch (...) {
        // A foreign error carries no stack; the new error keeps its own.
    }
}

}  // namespace detail

void warn(const brix::logging::CallableMsgLoggerAdapter& log, std::string msg,
          std::source_location where) {
    log.warning(brix::logging::Msg("%s", where), msg);
    issue_warning(std::move(msg), WarningCategory::User, where);
}

}  // namespace qv
