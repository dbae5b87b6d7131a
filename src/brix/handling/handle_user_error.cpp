#include "brix/handling/handle_user_error.h"

#include "brix/errors/error.h"
#include "brix/handling/error_report.h"
#include "brix/os/standard_streams.h"
#include "brix/runmode/debug_ctx.h"

namespace brix::handling {

namespace {

// The same handler serves the command, group and main layers, so an error an
// inner layer let go on meets it again; it must not be logged or printed twice.
thread_local std::exception_ptr last_reported;

bool is_exit_request(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExitRequest&) {
        return true;
    } catch (...) {
        return false;
    }
}

void print_line(const std::string& text) {
    brix::os::write_standard_output(text + "\n");
}

}  // namespace

void handle_user_error(const CaughtError& caught,
                       std::optional<logging::CallableMsgLoggerAdapter> logger) {
    // An exit request is an inner layer's decision, made after its report.
    if (!caught.error || is_exit_request(caught.error) || caught.error == last_reported) return;
    last_reported = caught.error;

    const auto report = get_err_msg_log_msg_and_code(caught.error);
    if (logger) {
        logging::LogOptions options;
        if (logger->is_enabled_for(logging::DEBUG)) options.exc_info = caught.error;
        // The text goes in as an argument: a "%" in a message is no placeholder.
        logger->error(options, "%s", report ? report->log_message : error_text(caught.error));
    }
    if (!report) return;
    print_line(report->error_message);
    if (!debug_ctx.debug()) throw ExitRequest(report->exit_code);
}

ExceptionHandler user_error_handler(std::optional<logging::CallableMsgLoggerAdapter> logger) {
    return [logger](const CaughtError& error, const Map&) {
        handle_user_error(error, logger);
        return Value();
    };
}

}  // namespace brix::handling
