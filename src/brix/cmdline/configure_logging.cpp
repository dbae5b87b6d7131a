#include "brix/cmdline/configure_logging.h"

#include <system_error>

#include "brix/errors/user_error.h"
#include "brix/logging/adapter.h"
#include "brix/logging/dict_config.h"
#include "brix/logging/global_settings.h"
#include "brix/text/indent.h"

namespace brix::cmdline {

namespace {

const logging::CallableMsgLoggerAdapter& log() {
    static const auto logger = logging::get_logger("Brix.Logging.configure_logging");
    return logger;
}

Value path_value(const std::optional<std::filesystem::path>& path) {
    return path ? Value(*path) : Value();
}

}  // namespace

std::string logging_level_by_cli_options(bool debug, bool quiet, bool verbose) {
    if (debug) return "DEBUG";
    if (verbose) return quiet ? "WARNING" : "INFO";
    return "CRITICAL";
}

Map default_logging_config(const std::string& level) {
    // Below DEBUG the console shows the bare message; at DEBUG the detailed record.
    const char* console_formatter = level == "DEBUG" ? "detailed" : "raw";
    return Map{
        {"disable_existing_loggers", false},
        {"version", 1},
        {"root", Map{{"level", "ext://Brix.Logging.level"}, {"handlers", List{"console"}}}},
        {"handlers", Map{{"console", Map{{"()", "ext://logging.StreamHandler"},
                                         {"stream", "ext://sys.stdout"},
                                         {"formatter", console_formatter}}}}},
        {"formatters",
         Map{{"raw", Map{{"format", "%(message)s"}}},
             {"detailed",
              Map{{"datefmt", "%Y-%m-%d %H:%M:%S"},
                  {"format", "[%(asctime)s] %(thread)6d %(name)s:%(levelname)s: %(message)s"}}}}},
        {"loggers", Map{{"Brix.Logging.LoggingScope", Map{{"level", "CRITICAL"}}}}},
    };
}

void configure_logging(const ConfigureLoggingOptions& options) {
    log().debug("Computing logging level by options: debug=%s, quiet=%s and verbose=%s",
                options.debug, options.quiet, options.verbose);
    const std::string level =
        logging_level_by_cli_options(options.debug, options.quiet, options.verbose);
    log().debug("Computed logging level: %s", level);
    log().debug(
        "Setting global logging level to %s. Logging config can use it by "
        "ext://Brix.Logging.level",
        level);
    logging::set_logging_level(level);

    std::optional<std::filesystem::path> log_file = options.log_file;
    if (!log_file && options.get_log_file)
        log_file = options.get_log_file(options.app_name, options.app_author, options.app_version);
    if (log_file) {
        log().debug(
            "Setting global logging file name to %s. Logging config can use it by "
            "${CLI_LOG_FILENAME}",
            path_value(log_file));
        logging::set_log_filename(log_file);
    }

    std::optional<std::filesystem::path> config_file = options.logging_config_file;
    if (!config_file && options.get_logging_cfg) {
        config_file =
            options.get_logging_cfg(options.app_name, options.app_author, options.app_version);
        log().debug("Computed config file: %s", path_value(config_file));
    }
    if (config_file) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(*config_file, ec))
            throw UserError("Logging configuration file " + quote_text(config_file->string()) +
                            " cannot be used: this build reads no logging configuration files.");
    } else {
        log().debug("No logging configuration file found");
    }
    log().debug("Using default logging configuration");

    const Map config = default_logging_config(level);
    log().debug([&](auto& emit) {
        emit("Final logging configuration:\n%s", text::indent(Value(config).pretty(100), "  "));
    });
    logging::dict_config(config);
}

}  // namespace brix::cmdline
