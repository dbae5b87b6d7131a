#include "brix/cmdline/configure_logging.h"

#include <memory>
#include <system_error>
#include <utility>

#include "brix/app/app_dirs.h"
#include "brix/app/config.h"
#include "brix/errors/exception_as_user_error.h"
#include "brix/logging/adapter.h"
#include "brix/logging/dict_config.h"
#include "brix/logging/global_settings.h"
#include "brix/text/class_name.h"
#include "brix/text/indent.h"
#include "brix/textfile/exe_filename.h"
#include "brix/textfile/operation_context.h"
#include "brix/yaml/style_yaml.h"

namespace brix::cmdline {

namespace {

namespace fs = std::filesystem;
using app::ConfigDict;
using app::TextConfigSource;

const logging::CallableMsgLoggerAdapter& log() {
    // Static, so the logger is looked up only once per process.
    static const auto logger = logging::get_logger("Brix.Logging.configure_logging");
    return logger;
}

Value path_value(const std::optional<fs::path>& path) {
    return path ? Value(app::path_text(*path)) : Value();
}

// What a custom rule is, for debug messages: the type of the callable.
std::string function_description(const AppPathFunction& function) {
    return text::class_name(function.target_type());
}

// The overrides of set_substitution, in the order they were first set.
Map& substitution_overrides() {
    // Process-wide: it lives until exit and is cleared only by reset_substitutions_for_tests.
    static Map overrides;
    return overrides;
}

// A map whose entries are moved in: a braced list would copy each nested map
// once for every level above it.
template <std::size_t N>
Map map_of(MapEntry (&&entries)[N]) {
    Map map;
    // The entries come from an rvalue array, so moving their keys and values out leaves nothing
    // the caller still uses.
    for (MapEntry& entry : entries) map.append_new(std::move(entry.key), std::move(entry.value));
    return map;
}

// Below DEBUG the console shows bare, indented messages.
bool detailed_console(const std::string& level) {
    // Only DEBUG gets the "detailed" formatter, with timestamp, thread and logger name; every
    // other level uses "raw".
    return level == "DEBUG";
}

// The built-in logging configuration for `level`. It is built in code rather
// than read from YAML text, as parsing it took a fifth of the instructions a
// short command runs.
Map builtin_logging_config(const std::string& level) {
    return map_of({
        {"disable_existing_loggers", false},
        {"version", 1},
        {"root", map_of({{"level", "ext://Brix.Logging.level"}, {"handlers", List{"console"}}})},
        {"handlers",
         map_of({{"console", map_of({{"()", "ext://logging.StreamHandler"},
                                     {"stream", "ext://sys.stdout"},
                                     {"formatter", detailed_console(level) ? "detailed" : "raw"},
                                     {"filters", List{"add_logging_indent_filter",
                                                      "add_color_level_name_filter"}}})}})},
        {"formatters",
         map_of({{"raw", map_of({{"()", "ext://Brix.Logging.PrefixedFormatter"},
                                 {"prefix", "%(indent)s"},
                                 {"format", "%(message)s"}})},
                 {"detailed", map_of({{"datefmt", "%Y-%m-%d %H:%M:%S"},
                                      {"format",
                                       "[%(asctime)s] %(thread)6d %(name)s:%(color_levelname)s: "
                                       "%(message)s"}})}})},
        {"filters", map_of({{"add_logging_indent_filter",
                             map_of({{"()", "ext://Brix.Logging.AddLoggingScopeIndentFilter"},
                                     {"record_field", "indent"},
                                     {"indent", "  "}})},
                            {"add_color_level_name_filter",
                             map_of({{"()", "ext://Brix.Logging.AddColorLevelNameFilter"},
                                     {"record_field", "color_levelname"}})}})},
        {"loggers", map_of({{"Brix.Logging.LoggingScope", map_of({{"level", "CRITICAL"}})}})},
    });
}

const app::ConfigSourcePtr& by_default() {
    // One shared source object, so every default entry carries the same "by default" label.
    static const app::ConfigSourcePtr source = std::make_shared<TextConfigSource>("by default");
    return source;
}

// The built-in configuration with every source "by default".
ConfigDict default_logging_config(const std::string& level) {
    ConfigDict config = app::set_config_source(builtin_logging_config(level), by_default());
    // Below DEBUG the formatter choice comes from the level, so its source is relabelled, for
    // example "computed from INFO logging level".
    if (!detailed_console(level)) {
        config.source->set(
            {"handlers", "console", "formatter"},
            std::make_shared<TextConfigSource>("computed from " + level + " logging level"));
    }
    return config;
}

// Runs `body`; a failure leaving it is the user's, as the configuration
// file is the user's input: a user error "while {operation}" over it.
template <typename Body>
decltype(auto) in_users_file(std::string_view operation, Body&& body) {
    // operation_context supplies the "while …" wording, and exception_as_user_error inside it
    // turns any failure of body into a user error.
    return brix::textfile::operation_context(
        operation, [&]() -> decltype(auto) { return brix::exception_as_user_error(body); });
}

bool names_regular_file(const fs::path& path) {
    std::error_code error;
    // The error_code overload returns false for a path that cannot be examined instead of
    // throwing.
    return fs::is_regular_file(path, error);
}

// The substitution listing of the debug messages: "    ${NAME} -> 'value'".
std::string substitutions_text(const Map& substitutions) {
    std::string text;
    for (const auto& entry : substitutions) {
        // A newline goes only between entries, so the text has no trailing newline.
        if (!text.empty()) text += '\n';
        text += "    ${" + entry.key.str() + "} -> " + quote_text(entry.value.str());
    }
    return text;
}

}  // namespace

std::string logging_level_by_cli_options(bool debug, bool quiet, bool verbose) {
    // Debug overrides the other flags, and quiet only lowers verbose: verbose with quiet gives
    // WARNING, while quiet alone, like no flag, gives CRITICAL.
    if (debug) return "DEBUG";
    if (verbose) return quiet ? "WARNING" : "INFO";
    return "CRITICAL";
}

ConfigDict read_logging_config(const std::optional<fs::path>& logging_cfg_file,
                               const std::string& level) {
    // A path that exists but is not a regular file also falls back to the default, with only the
    // second message.
    if (!logging_cfg_file || !names_regular_file(*logging_cfg_file)) {
        if (!logging_cfg_file) log().debug("No logging configuration file found");
        log().debug("Using default logging configuration");
        return default_logging_config(level);
    }
    log().debug("Reading logging configuration from %s", path_value(logging_cfg_file));
    ConfigDict config = brix::textfile::operation_context(
        "reading logging configuration file " + app::path_text(*logging_cfg_file),
        [&] { return app::read_config_file(*logging_cfg_file); });
    // The base entries carry the "by default" source, so the formatted configuration tells them
    // apart from entries read from the file.
    const ConfigDict base = app::set_config_source(
        Map{{"disable_existing_loggers", false}, {"version", 1}}, by_default());
    return app::merge_configs(base, std::move(config));
}

std::optional<std::string> set_substitution(const std::string& name, std::string value) {
    Map& overrides = substitution_overrides();
    std::optional<std::string> previous;
    // previous stays nullopt when `name` had no override.
    if (const Value* old = overrides.find(Value(name))) previous = old->as_text();
    overrides.set(name, std::move(value));
    return previous;
}

void reset_substitutions_for_tests() {
    substitution_overrides() = Map{};
}

Map logging_substitutions(const std::string& app_name, const std::optional<std::string>& app_author,
                          const std::optional<std::string>& app_version) {
    // The directories below come from this id with an empty name and author, not from app_name.
    const app::AppDirsId anonymous{"", "", std::nullopt};
    const std::string home = app::path_text(app::home_dir());
    fs::path exe_dir = brix::textfile::exe_filename().parent_path();
    // An exe_filename with no directory part has an empty parent, and "." stands for the current
    // directory then.
    if (exe_dir.empty()) exe_dir = ".";
    Map table{
        {"HOME", home},
        {"EXE_DIR", app::path_text(exe_dir)},
        {"USER_DIR", home},
        {"USER_DATA_DIR", app::path_text(app::user_data_dir(anonymous))},
        {"USER_CONFIG_DIR", app::path_text(app::user_config_dir(anonymous))},
        {"USER_CACHE_DIR", app::path_text(app::user_cache_dir(anonymous))},
        {"SITE_DATA_DIR", app::path_text(app::site_data_dir(anonymous))},
        {"SITE_CONFIG_DIR", app::path_text(app::site_config_dir(anonymous))},
        {"USER_LOG_DIR", app::path_text(app::user_log_dir(anonymous))},
        {"CLI_LOG_FILENAME", logging::log_filename().value_or("")},
    };
    // Application entries are added only when non-empty.
    if (!app_name.empty()) table.set("APP_NAME", app_name);
    if (app_author && !app_author->empty()) table.set("APP_AUTHOR", *app_author);
    if (app_version && !app_version->empty()) table.set("APP_VERSION", *app_version);
    // Overrides are set last, so they replace built-in entries of the same name, such as HOME.
    for (const auto& entry : substitution_overrides()) table.set(entry.key, entry.value);
    return table;
}

void configure_logging(const ConfigureLoggingOptions& options) {
    // The level.
    log().debug("Computing logging level by options: debug=%s, quiet=%s and verbose=%s",
                options.debug, options.quiet, options.verbose);
    const std::string level =
        logging_level_by_cli_options(options.debug, options.quiet, options.verbose);
    log().debug("Computed logging level: %s", level);
    log().debug(
        "Setting global logging level to %s. Logging config can use it by "
        "ext://Brix.Logging.level",
        level);
    // Set before any configuration is applied, since the built-in root level is read from it.
    logging::set_logging_level(level);

    // The application.
    const std::string app_name =
        options.app_name ? *options.app_name : brix::textfile::default_app_name();

    // The log file.
    std::optional<fs::path> log_file = options.log_file;
    // An explicit log_file wins; the custom function runs only when there is none.
    if (!log_file && options.get_log_file) {
        // The lambda form makes function_description run only when debug output is enabled.
        log().debug([&](auto& emit) {
            emit("Computing log file with custom function %s",
                 function_description(options.get_log_file));
        });
        log_file = options.get_log_file(app_name, options.app_author, options.app_version);
        log().debug("Computed log file: %s", path_value(log_file));
    }
    if (!log_file) {
        log().debug("Computing log file with default algorithm");
        // Default: "<app_name>.log" in the application's user log directory, for example
        // "tool.log" for the app name "tool".
        log_file =
            app::user_log_dir({app_name, options.app_author.value_or(""), options.app_version}) /
            app::text_path(app_name + ".log");
        log().debug("Default log file is %s", path_value(log_file));
    }
    log().debug(
        "Setting global logging file name to %s. Logging config can use it by "
        "${CLI_LOG_FILENAME}",
        path_value(log_file));
    logging::set_executable_path_function([] { return brix::textfile::exe_filename(); });
    // Set before logging_substitutions reads it for CLI_LOG_FILENAME.
    logging::set_log_filename(log_file);

    // The logging configuration file.
    std::optional<fs::path> config_file = options.logging_config_file;
    if (!config_file && options.get_logging_cfg) {
        log().debug([&](auto& emit) {
            emit("Computing logging configuration file with custom function %s",
                 function_description(options.get_logging_cfg));
        });
        config_file = options.get_logging_cfg(app_name, options.app_author, options.app_version);
        log().debug("Computed config file: %s", path_value(config_file));
    }
    if (!config_file) {
        const std::string file_name = app_name + "-logging.yaml";
        log().debug("Computing logging configuration file with default algorithm");
        log().debug("Default logging configuration file name is %s", file_name);
        const std::vector<fs::path> found = app::find_config_files(
            app::default_config_file_search_order(file_name, app_name, options.app_author,
                                                  options.app_version),
            "logging configuration file");
        // When several files are found, the last one in the search order is used.
        if (!found.empty()) config_file = found.back();
    }
    if (config_file)
        log().debug("Computed logging configuration file: %s", path_value(config_file));

    // The configuration; faults found in a user's file from here on are the user's.
    const bool from_file = config_file && names_regular_file(*config_file);
    // Fast path: the plain Map is applied without building a ConfigDict, its sources or the
    // substitution table.
    if (!from_file && !log().is_enabled_for(logging::DEBUG)) {
        // The built-in configuration, with no debug messages to write: its
        // sources and the substitution table would serve only those.
        logging::dict_config(builtin_logging_config(level));
        return;
    }
    const std::string file_text = from_file ? app::path_text(*config_file) : std::string();
    // Without a regular file this yields the built-in configuration with its sources, kept only
    // for the debug output below.
    ConfigDict config = read_logging_config(config_file, level);

    // Substitutions in file names. Only a user's file can name log files:
    // the built-in configuration logs to the console alone, so the table is
    // built only for such a file or for the debug message.
    std::optional<Map> substitutions;
    // Built at most once, on first use, and only when debug output or a user's file needs it.
    const auto substitution_table = [&]() -> const Map& {
        if (!substitutions)
            substitutions =
                logging_substitutions(app_name, options.app_author, options.app_version);
        return *substitutions;
    };
    log().debug([&](auto& emit) {
        emit("Available substitutions:\n%s", substitutions_text(substitution_table()));
    });
    if (from_file) {
        config = in_users_file("substituting in logging configuration file " + file_text, [&] {
            // Only values whose key path ends in "filename" are resolved, such as handlers → file
            // → filename; all other values keep their text.
            return app::resolve_config_values(
                config, substitution_table(), [](const app::CfgPath& path, const Value&) {
                    return !path.empty() && path.back() == Value("filename");
                });
        });
    }

    // Shown and applied.
    log().debug([&](auto& emit) {
        emit("Final logging configuration:\n%s",
             text::indent(brix::yaml::style_yaml(app::format_config(config)), "  "));
    });
    // Only failures while applying a user's file become user errors; a failure of the built-in
    // configuration propagates unchanged.
    if (from_file) {
        in_users_file("applying logging configuration file " + file_text,
                      [&] { logging::dict_config(config.value()); });
    } else {
        logging::dict_config(config.value());
    }
}

}  // namespace brix::cmdline
