// The logging configuration of one run: the level from the run-mode options,
// the log file name, the logging configuration file (named by the user,
// found in the standard places, or the built-in default), the `${NAME}`
// substitutions in file names, applied to the logging facility.
//
// Debug messages go to the logger "Brix.Logging.configure_logging".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "brix/app/types.h"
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
    std::optional<std::string> app_name;  // none: the executable's name
    std::optional<std::string> app_author;
    std::optional<std::string> app_version;
};

// "CRITICAL" by default, "INFO" with verbose, "WARNING" with verbose and
// quiet, "DEBUG" with debug whatever the others.
std::string logging_level_by_cli_options(bool debug, bool quiet, bool verbose);

// The configuration a run uses before substitutions: `logging_cfg_file`
// when it names an existing regular file (read inside "while reading
// logging configuration file PATH"), else the built-in default with every
// source "by default" and, below DEBUG, the console formatter "raw" with
// the source "computed from LEVEL logging level"; either laid over
// `disable_existing_loggers: false` and `version: 1`.
brix::app::ConfigDict read_logging_config(
    const std::optional<std::filesystem::path>& logging_cfg_file, const std::string& level);

// Stores `value` for `${name}` in the process-wide override table, which is
// laid over the built-in substitutions at the next configure_logging;
// returns the override it replaces, if any.
std::optional<std::string> set_substitution(const std::string& name, std::string value);

// The substitutions of file names, in order: HOME, EXE_DIR, USER_DIR, the
// standard directories (asked for without name, author or version),
// CLI_LOG_FILENAME, APP_NAME, APP_AUTHOR and APP_VERSION when not empty,
// then the overrides.
brix::Map logging_substitutions(const std::string& app_name,
                                const std::optional<std::string>& app_author,
                                const std::optional<std::string>& app_version);

// Configures logging for the run. Throws brix::UserError when the chosen
// configuration file cannot be read or the facility rejects the
// configuration, brix::app::KeyError for a substitution without value.
void configure_logging(const ConfigureLoggingOptions& options);

// For tests: forget the overrides.
void reset_substitutions_for_tests();

}  // namespace brix::cmdline
