#include "valdex/cli/cli.h"

#include <algorithm>

#include "brix/cmdline/console_help.h"
#include "brix/errors/error.h"
#include "brix/handling/cli_main.h"
#include "brix/handling/handle_user_error.h"
#include "brix/logging/log_func_call.h"
#include "brix/os/process.h"
#include "brix/text/list2cmdline.h"
#include "brix/text/utf8.h"
#include "qv/terminal.h"
#include "valdex/build_config.h"
#include "valdex/cli/app_logging.h"
#include "valdex/cli/commands.h"
#include "valdex/cli/names.h"

namespace valdex::cli {

namespace {

// The command line after the program path, for the invocation line.
std::vector<std::string>& process_args() {
    static std::vector<std::string> args;
    return args;
}

// The logger of the invocation lines. It is made with the group, before
// the logging configuration is applied, as the configuration treats the
// loggers that exist by then as the program's (`disable_existing_loggers`).
const brix::logging::CallableMsgLoggerAdapter& invocation_logger() {
    static const auto logger = brix::logging::get_logger("valdex.cmdline");
    return logger;
}

// Logs "User invoked: valdex ARGS" under a line of dashes as long as itself.
brix::Value log_invocation(brix::cmdline::Context&, brix::Map) {
    invocation_logger().info([](auto& emit) {
        std::vector<std::string> words{std::string(PROG_NAME)};
        words.insert(words.end(), process_args().begin(), process_args().end());
        const std::string msg = "User invoked: " + brix::text::list2cmdline(words);
        emit("%s", std::string(brix::text::code_point_count(msg), '-'));
        emit("%s", msg);
    });
    return {};
}

// Logs each call of the command `name` before it runs.
brix::cmdline::CallbackWrapper command_call_logger(const brix::cmdline::CommandRegistration& reg) {
    const auto logger = brix::logging::get_logger("valdex.entry-point").get_child(reg.name);
    return [logger, name = reg.name](brix::cmdline::Callback command) -> brix::cmdline::Callback {
        return [logger, name, command](brix::cmdline::Context& ctx, brix::Map kwargs) {
            if (logger.is_enabled_for(brix::logging::DEBUG))
                brix::logging::log_function_call(logger, name, kwargs,
                                                 std::source_location::current());
            return command(ctx, std::move(kwargs));
        };
    };
}

}  // namespace

brix::cmdline::Group& valdex_group() {
    // Never destroyed: it holds nothing to release, and tearing down every
    // command and option at exit would only lengthen each run.
    static brix::cmdline::Group& group = *new brix::cmdline::Group([] {
        invocation_logger();
        brix::cmdline::GroupSettings s;
        s.command.name = std::string(PROG_NAME);
        s.command.epilog = "Use 'valdex COMMAND --help' to get help for COMMAND.\n\n" +
                           std::string(qv::CONSOLE_ENVIRONMENT_HELP);
        s.command.callback = log_invocation;
        brix::cmdline::use_console_help(s.command.context_settings);
        s.make_command_decorator = command_call_logger;
        s.version = std::string(PROG_NAME) + " " + std::string(VERSION);
        s.on_exception = exception_hook();
        return s;
    }());
    return group;
}

brix::handling::ExceptionHandler exception_hook() {
    return brix::handling::user_error_handler(brix::logging::get_logger("valdex.exception"));
}

int run_valdex(const std::vector<std::string>& args) {
    process_args() = args;
    qv::decide_console_styles();
    return brix::handling::cli_main(
        [&] {
            brix::cmdline::parser::ContextSettings settings;
            settings.auto_envvar_prefix = std::string(SCREAMING_CASE_PROG_NAME);
            valdex_group().main(args, std::string(PROG_NAME), settings);
        },
        exception_hook());
}

int main(int argc, char** argv) {
    brix::cmdline::Group& group = valdex_group();
    // Registration order is listing order.
    register_nop(group);
    register_force_error(group);
    register_force_user_error(group);
    register_raise_stop_and_explore(group);
    register_extract(group);
    register_verify(group);
    register_list(group);
    register_uninstall(group);
    return run_valdex(brix::os::arguments(argc, argv));
}

}  // namespace valdex::cli
