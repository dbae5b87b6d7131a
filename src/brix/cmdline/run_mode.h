// The run-mode options (--debug, --verbose, --quiet, --debug-logging-config),
// which fill brix::debug_ctx while the command line is parsed, and the
// logging options (--logging-config, --log-file) with the logging
// configuration step that runs before the top-level function.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "brix/cmdline/configure_logging.h"
#include "brix/cmdline/decorated.h"

namespace brix::cmdline {

// What the logging configuration step hands on besides the command line.
struct LoggingSettings {
    AppPathFunction get_logging_cfg;      // custom rule for the logging configuration file
    AppPathFunction get_log_file;         // custom rule for the log file
    std::optional<std::string> app_name;  // default: the program's invoked name
    std::optional<std::string> app_author;
    std::optional<std::string> app_version;
};

// Each declares its run-mode option on `f` unless `f` declares one of that
// name already.
DecoratedFunction debug_option(DecoratedFunction f);
DecoratedFunction verbose_option(DecoratedFunction f);
DecoratedFunction quiet_option(DecoratedFunction f);
DecoratedFunction debug_logging_config_option(DecoratedFunction f);

// `f` wrapped by the logging configuration step, with the run-mode and
// logging options declared (-v, -q, -d, --logging-config, --log-file,
// --debug-logging-config in help order).
DecoratedFunction configure_logging_decorator(DecoratedFunction f, LoggingSettings settings = {});

// configure_logging_decorator when `configure_logging` is set, else `f`.
DecoratedFunction add_logging_configuration(DecoratedFunction f, bool configure_logging,
                                            const LoggingSettings& settings);

}  // namespace brix::cmdline
