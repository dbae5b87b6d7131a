/*
 * Wraps a program's main function. run_main sets up the console, logging and interrupt handling,
 * runs the function under the handler and maps the outcome to an exit status; cli_main then shuts
 * logging down.
 */
#include "brix/handling/cli_main.h"

#include <cstdio>
#include <string>

#include "brix/errors/error.h"
#include "brix/errors/interrupt.h"
#include "brix/logging/basic_config.h"
#include "brix/logging/logger.h"
#include "brix/os/standard_streams.h"
#include "brix/term/console.h"

namespace brix::handling {

namespace {

int run_main(const std::function<void()>& fn, ExceptionHandler on_exception) {
    try {
        term::init();
        // Until the run configures logging, only critical records are shown.
        logging::basic_config({.level = logging::CRITICAL});
        install_interrupt_handler();
        handling_exceptions(fn, std::move(on_exception));
        return 0;
    } catch (const ExitRequest& request) {
        // An ExitRequest, such as the one handle_user_error throws, carries the status to return.
        return request.status();
    } catch (...) {
        // Whatever was printed on standard output comes before the report.
        std::fflush(stdout);
        const std::string report = describe_unexpected_error(std::current_exception());
        brix::os::write_standard_error(report);
        return UNEXPECTED_ERROR_EXIT_STATUS;
    }
}

}  // namespace

int cli_main(const std::function<void()>& fn, ExceptionHandler on_exception) {
    const int status = run_main(fn, std::move(on_exception));
    // This runs after both normal and error endings, since run_main catches everything.
    logging::shutdown();
    return status;
}

}  // namespace brix::handling
