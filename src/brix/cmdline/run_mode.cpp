/*
 * Declares the run-mode flags and the logging options on a decorated command function, and wraps
 * its callback so that logging is configured before the wrapped callback runs. The run-mode flags
 * are not exposed to the command function: their callbacks write straight into the global
 * debug_ctx while the command line is parsed, and the wrapper later reads debug, verbose and quiet
 * back from there. The two logging options are exposed as path values, and the wrapper removes
 * them from the keyword map before handing it on, so the inner callback never receives them.
 */
#include "brix/cmdline/run_mode.h"

#include <memory>

#include "brix/cmdline/configure_logging.h"
#include "brix/cmdline/option.h"
#include "brix/logging/adapter.h"
#include "brix/logging/basic_config.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/indent.h"

namespace brix::cmdline {

namespace {

// A function-local static, so the logger is created on first use rather than during static
// initialisation of this translation unit.
const logging::CallableMsgLoggerAdapter& log() {
    static const auto logger = logging::get_logger("Brix.CmdLine.configure_logging");
    return logger;
}

struct RunModeOption {
    const char* name;
    std::vector<std::string> decls;
    const char* help;
    const char* advanced_help;  // nullptr: none
    bool advanced;
    // Member pointer to the DebugCtx setter that the option's callback calls on the global
    // debug_ctx with the flag's value.
    void (DebugCtx::*set)(bool);
};

// Linear search over the fixed table; an unknown key is a programming error and throws
// std::logic_error rather than BadParameter.
const RunModeOption& run_mode_option(std::string_view key) {
    // A function-local static built once, so the references returned stay valid for the whole
    // program.
    static const RunModeOption options[] = {
        {"debug",
         {"--debug/--no-debug", "-d"},
         "Show debug info.",
         "Show full error stack on exception and set logging level to DEBUG.",
         false,
         &DebugCtx::set_debug},
        {"verbose",
         {"--verbose/--no-verbose", "-v"},
         "Enable additional output.",
         "Enable additional output and set logging level to INFO.",
         false,
         &DebugCtx::set_verbose},
        {"quiet",
         {"--quiet/--no-quiet", "-q"},
         "Suppress output.",
         "Suppress output and if --verbose is used set logging level to WARNING.",
         false,
         &DebugCtx::set_quiet},
        {"debug_logging_config",
         {"--debug-logging-config"},
         "Show details of logging configuration.",
         nullptr,
         true,
         &DebugCtx::set_debug_logging_config},
    };
    for (const auto& option : options)
        if (option.name == key) return option;
    throw std::logic_error("no run-mode option " + std::string(key));
}

DecoratedFunction add_run_mode_option(DecoratedFunction f, std::string_view key) {
    const RunModeOption& mode = run_mode_option(key);
    // When f already declares a parameter of this name, f comes back unchanged: that parameter
    // stays as it is and no debug_ctx setter is attached.
    if (f.declares(mode.name)) return f;
    OptionSettings s;
    // Set by hand because "--debug-logging-config" has no on/off pair to imply a flag.
    s.is_flag = true;
    // The value reaches debug_ctx only through the callback below, not through the command
    // function's arguments.
    s.expose_value = false;
    s.help = mode.help;
    if (mode.advanced_help) s.advanced_help = mode.advanced_help;
    s.advanced = mode.advanced;
    // The setter pointer is captured by value; returning the value unchanged keeps it as the
    // parameter's value.
    s.callback = [set = mode.set](Context&, const parser::Parameter&, const Value& value) {
        (debug_ctx.*set)(value.truthy());
        return value;
    };
    f.declare(std::make_shared<Option>(mode.decls, s));
    return f;
}

// Any path: whether the file is usable is decided when it is used.
const parser::PathType ANY_PATH(false, true, true);

// These options are exposed; their names come from the declaration ("--log-file" gives
// "log_file"), which is the key take_path later pulls out of kwargs.
ParameterPtr logging_file_option(const char* decl, std::string help) {
    OptionSettings s;
    s.type = &ANY_PATH;
    s.metavar = "FILE";
    s.advanced = true;
    s.help = std::move(help);
    return std::make_shared<Option>(std::vector<std::string>{decl}, s);
}

// The value of `name` taken out of `kwargs`, as a path when given.
std::optional<std::filesystem::path> take_path(Map& kwargs, const char* name) {
    const Value* value = kwargs.find(name);
    std::optional<std::filesystem::path> path;
    // A value that is missing or is not a path, such as a null one, gives nullopt.
    if (value && value->is_path()) path = value->as_path();
    // The key is erased whether or not it was present, so the map passed inward never carries it.
    kwargs.erase(name);
    return path;
}

// An empty optional becomes a null Value so the debug message can still format it.
Value optional_path_value(const std::optional<std::filesystem::path>& path) {
    return path ? Value(*path) : Value();
}

}  // namespace

DecoratedFunction debug_option(DecoratedFunction f) {
    return add_run_mode_option(std::move(f), "debug");
}
DecoratedFunction verbose_option(DecoratedFunction f) {
    return add_run_mode_option(std::move(f), "verbose");
}
DecoratedFunction quiet_option(DecoratedFunction f) {
    return add_run_mode_option(std::move(f), "quiet");
}
DecoratedFunction debug_logging_config_option(DecoratedFunction f) {
    return add_run_mode_option(std::move(f), "debug_logging_config");
}

DecoratedFunction configure_logging_decorator(DecoratedFunction f, LoggingSettings settings) {
    // The application name found on the first call serves all later ones.
    auto app_name = std::make_shared<std::optional<std::string>>(settings.app_name);
    // The cached name sits behind a shared_ptr, so every copy of this lambda reads and fills the
    // same slot.
    f.callback = [inner = std::move(f.callback), settings = std::move(settings), app_name](
                     Context& ctx, Map kwargs) -> Value {
        // When --debug-logging-config was seen during parsing, a forced DEBUG configuration is set
        // up first, so the debug messages below, which come before configure_logging, can be
        // printed.
        if (debug_ctx.debug_logging_config()) {
            logging::basic_config({.level = logging::DEBUG,
                                   .format = "%(name)s:%(levelname)s: %(message)s",
                                   .force = true});
        }
        // Both paths are taken out of kwargs before the inner callback sees the map.
        const auto log_file = take_path(kwargs, "log_file");
        const auto logging_config = take_path(kwargs, "logging_config");
        log().debug("Logging config file from CLI args: %s", optional_path_value(logging_config));
        // Only when settings gave no app_name and no earlier call filled it is the root context's
        // invoked name stored.
        if (!*app_name) {
            *app_name = ctx.find_root().info_name;
            log().debug("Application from prog_name: %s", **app_name);
        }
        // The run-mode values come from debug_ctx, already filled by the flag callbacks during
        // parsing; either path is nullopt when its option was not given.
        configure_logging({.debug = debug_ctx.debug(),
                           .verbose = debug_ctx.verbose(),
                           .quiet = debug_ctx.quiet(),
                           .logging_config_file = logging_config,
                           .log_file = log_file,
                           .get_logging_cfg = settings.get_logging_cfg,
                           .get_log_file = settings.get_log_file,
                           .app_name = *app_name,
                           .app_author = settings.app_author,
                           .app_version = settings.app_version});
        // Without an inner callback, logging is still configured and a null Value is returned.
        return inner ? inner(ctx, std::move(kwargs)) : Value();
    };
    // Declared from the innermost outwards, so help lists them the other way round.
    f = debug_logging_config_option(std::move(f));
    f.declare(logging_file_option(
        "--log-file",
        "Set log file name to be used in logging configuration file with `${CLI_LOG_FILENAME}`."));
    f.declare(logging_file_option("--logging-config", text::normal_code(R"(
        Configure logging with FILE (YAML format).

        If not given, logging configuration file is searched for in
        standard application data directories or computed from command
        line options: --debug, --verbose and --quiet. Use
        --debug-logging-config option to see the details.
    )")));
    f = debug_option(std::move(f));
    f = quiet_option(std::move(f));
    // Verbose is declared last, so it heads the help list, followed by quiet and debug.
    return verbose_option(std::move(f));
}

DecoratedFunction add_logging_configuration(DecoratedFunction f, bool configure_logging,
                                            const LoggingSettings& settings) {
    if (!configure_logging) return f;
    return configure_logging_decorator(std::move(f), settings);
}

}  // namespace brix::cmdline
