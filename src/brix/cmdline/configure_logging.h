// The logging configuration of one run: the level from the run-mode options
// and the built-in default configuration, applied to the logging facility.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "brix/value/value.h"

namespace brix::cmdline {

// A rule that names a file from the application's name, author and version,
// or gives nothing.
using AppPathFunction = std::function<std::optional<std::filesystem::path>(
    const std::optional<std::string>& app_name, const std::optional<std::string>& app_author,
    const std::optional<std::string>& app_version)>;

struct ConfigureLoggingOptions {
    bool debug = false;
    bool verbose = false;
    bool quiet = false;
    std::optional<std::filesystem::path> logging_config_file;  // --logging-config
    std::optional<std::filesystem::path> log_file;             // --log-file
    AppPathFunction get_logging_cfg;
    AppPathFunction get_log_file;
    std::optional<std::string> app_name;
    std::optional<std::string> app_author;
    std::optional<std::string> app_version;
};

// "CRITICAL" by default, "INFO" with verbose, "WARNING" with verbose and
// quiet, "DEBUG" with debug whatever the others.
std::string logging_level_by_cli_options(bool debug, bool quiet, bool verbose);

// The built-in configuration in the logging facility's dictionary schema:
// the root logger at `level` with one console handler on standard output;
// below DEBUG its records are the bare message, at DEBUG they carry time,
// thread, logger and level.
Map default_logging_config(const std::string& level);

// Configures logging for the run. A logging configuration file that exists
// is refused with a UserError: this build reads none, and silently ignoring
// the user's file would hide that.
void configure_logging(const ConfigureLoggingOptions& options);

}  // namespace brix::cmdline
