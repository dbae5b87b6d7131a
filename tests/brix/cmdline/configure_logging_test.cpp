/*
 * Checks how command-line logging is set up: the default configuration chosen by the logging
 * level, a YAML file laid over it, and the search for a configuration file across the user,
 * working-directory and named places. It also covers the substitution table, the user errors a
 * faulty file gives, and the debug messages that configuration writes. The fixture points HOME and
 * the XDG variables at a temporary tree, moves into a private working directory and fixes the
 * executable's name, then restores all of it in TearDown. Loggers, global settings and
 * substitutions are process-wide, so reset runs before and after each test and between the cases
 * inside one.
 */
#include "brix/cmdline/configure_logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "brix/app/app_dirs.h"
#include "brix/app/config.h"
#include "brix/handling/error_report.h"
#include "brix/logging/adapter.h"
#include "brix/logging/global_settings.h"
#include "brix/logging/logger.h"
#include "brix/text/strip_ansi.h"
#include "brix/textfile/exe_filename.h"
#include "brix/textfile/read_user_text_file.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace brix::cmdline {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every test runs in a temporary home, configuration home and working
// directory, with fresh loggers and global settings.
class ConfigureLoggingTest : public ::testing::Test {
  protected:
    // Each variable's prior value is saved before it is overwritten so TearDown can put it back;
    // the four overrides keep every configuration lookup inside the temporary tree.
    void SetUp() override {
        // An absent variable is kept as nullopt rather than an empty string, so TearDown unsets it
        // instead of leaving it set to an empty value.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS"})
            saved_.emplace_back(name, std::getenv(name)
                                          ? std::optional<std::string>(std::getenv(name))
                                          : std::nullopt);
        valdex::testing::set_env("HOME", (temp_ / "home").string());
        valdex::testing::set_env("XDG_CONFIG_HOME", (temp_ / "config").string());
        valdex::testing::set_env("XDG_STATE_HOME", (temp_ / "state").string());
        valdex::testing::set_env("XDG_CONFIG_DIRS", (temp_ / "site").string());
        // The old working directory is recorded before the change so TearDown can return to it.
        old_cwd_ = fs::current_path();
        fs::create_directories(temp_ / "cwd");
        // The working directory's file is used only when nobody else could
        // have put it there, whatever the umask.
        fs::permissions(temp_ / "cwd", fs::perms::owner_all);
        fs::current_path(temp_ / "cwd");
        // With this name the EXE_DIR substitution comes out as /opt/bin, which
        // OverridesReplaceAndAddSubstitutions checks.
        brix::textfile::override_exe_filename_for_tests("/opt/bin/valdex");
        reset();
    }
    void TearDown() override {
        reset();
        // A test may point the error report at a stream local to that test, so the pointer is
        // cleared before the stream is gone.
        logging::set_error_report_stream(nullptr);
        fs::current_path(old_cwd_);
        brix::textfile::override_exe_filename_for_tests(std::nullopt);
        // Restores each saved variable, unsetting those that were absent before SetUp.
        for (const auto& [name, value] : saved_) {
            if (value)
                valdex::testing::set_env(name, *value);
            else
                valdex::testing::unset_env(name);
        }
    }
    // Resetting the loggers also closes their handlers' files, so a test can read a log file right
    // after calling it.
    static void reset() {
        logging::reset_loggers_for_tests();
        logging::reset_global_settings_for_tests();
        reset_substitutions_for_tests();
    }
    // The path is relative to the temporary root and parent directories are created. The temporary
    // ofstream is flushed and closed at the end of its statement, before the permissions are
    // narrowed to owner read and write. That lets a working-directory file pass the check that
    // nobody else could have written it.
    fs::path write(const fs::path& relative, const std::string& text) {
        const fs::path path = temp_.path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    valdex::testing::TempDir temp_;
    fs::path old_cwd_;
    // Environment variable names with their values from before SetUp, nullopt for those that were
    // unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Options set by `set`, the others left at their defaults.
ConfigureLoggingOptions options_with(const std::function<void(ConfigureLoggingOptions&)>& set) {
    ConfigureLoggingOptions options;
    set(options);
    return options;
}

// A configuration that writes bare messages of INFO and above to `file`.
std::string file_config(const std::string& filename, const std::string& extra = "") {
    // The filename sits between single quotes in the YAML and `extra` is appended after the root
    // section. The tests expect a literal ${HOME} at the start of every logged line, so the format
    // text is left unsubstituted while a filename such as ${CLI_LOG_FILENAME} is replaced.
    return "handlers:\n"
           "  file:\n"
           "    (): ext://logging.FileHandler\n"
           "    filename: '" +
           filename +
           "'\n"
           "    formatter: plain\n"
           "formatters:\n"
           "  plain:\n"
           "    format: '${HOME} %(message)s'\n"
           "root:\n"
           "  level: INFO\n"
           "  handlers: [file]\n" +
           extra;
}

TEST_F(ConfigureLoggingTest, DefaultConfigurationFollowsTheLevel) {
    struct Case {
        std::string level;
        std::string formatter;
        std::string formatter_source;
    };
    // Only the console formatter depends on the level: raw, computed from the level, for CRITICAL
    // and WARNING, and for DEBUG the default's own detailed, whose source is then "by default".
    const Case cases[] = {
        {"CRITICAL", "raw", "computed from CRITICAL logging level"},
        {"WARNING", "raw", "computed from WARNING logging level"},
        {"DEBUG", "detailed", "by default"},
    };
    for (const auto& c : cases) {
        const app::ConfigDict config = read_logging_config(std::nullopt, c.level);
        std::vector<std::string> keys;
        for (const auto& entry : config) keys.push_back(entry.key.as_text());
        // The top-level keys come in this fixed order whatever the level.
        EXPECT_THAT(keys, ElementsAre("disable_existing_loggers", "version", "root", "handlers",
                                      "formatters", "filters", "loggers"));
        EXPECT_EQ(config.at("handlers").as_map().at("console").as_map().at("formatter"),
                  Value(c.formatter));
        EXPECT_EQ(config.source->at({"handlers", "console", "formatter"})->str(),
                  c.formatter_source);
        EXPECT_EQ(config.source->at({"version"})->str(), "by default");
        // Source paths mix keys and list indices; 1 is the console handler's second filter.
        EXPECT_EQ(config.source->at({"handlers", "console", "filters", 1})->str(), "by default");
        app::ensure_full_config_source(config);
    }
    // A named file that does not exist is no error: the default is used.
    EXPECT_EQ(read_logging_config(temp_ / "missing.yaml", "INFO"),
              read_logging_config(std::nullopt, "INFO"));
}

TEST_F(ConfigureLoggingTest, FileIsLaidOverVersionAndLoggerSwitch) {
    // A file holding only a comment still yields disable_existing_loggers false and version 1, and
    // none of the default's handlers or formatters.
    const fs::path empty = write("empty.yaml", "# nothing\n");
    EXPECT_EQ(read_logging_config(empty, "CRITICAL").value(),
              Value(Map{{"disable_existing_loggers", false}, {"version", 1}}));
    const fs::path strict = write("strict.yaml", "disable_existing_loggers: true\n");
    const app::ConfigDict config = read_logging_config(strict, "CRITICAL");
    EXPECT_EQ(config.value(), Value(Map{{"disable_existing_loggers", true}, {"version", 1}}));
    EXPECT_THAT(config.source->at({"disable_existing_loggers"})->str(),
                HasSubstr("strict.yaml:1:27"));
}

TEST_F(ConfigureLoggingTest, TheLastFileFoundIsUsedWithSubstitutedFileNames) {
    const fs::path user_log = temp_ / "user.log";
    const fs::path cwd_log = temp_ / "cwd.log";
    // Two files are found, one in the user configuration directory under XDG_CONFIG_HOME and one
    // in the working directory. The working directory's file comes later in the search and is
    // used, and its ${CLI_LOG_FILENAME} becomes the --log-file value.
    write("config/valdex/valdex-logging.yaml", file_config(user_log.string()));
    write("cwd/valdex-logging.yaml", file_config("${CLI_LOG_FILENAME}"));
    configure_logging(options_with([&](ConfigureLoggingOptions& o) {
        o.verbose = true;
        o.log_file = cwd_log;
        o.app_name = "valdex";
    }));
    logging::get_logger("test").info("hello");
    logging::reset_loggers_for_tests();  // closes the file
    EXPECT_EQ(read(cwd_log), "${HOME} hello\n");
    // The user file's handler was never set up, so its log file was never created.
    EXPECT_FALSE(fs::exists(user_log));
}

// A file in the working directory that others could have written is
// skipped with a warning, and the next place's file is used; named with
// --logging-config it is used as it is.
TEST_F(ConfigureLoggingTest, AWorkingDirectoryFileOthersCouldWriteIsIgnored) {
    std::ostringstream errors;
    // The warning about the skipped file is written to this stream.
    logging::set_error_report_stream(&errors);
    const fs::path user_log = temp_ / "user.log";
    const fs::path cwd_log = temp_ / "cwd.log";
    write("config/valdex/valdex-logging.yaml", file_config(user_log.string()));
    const fs::path planted = write("cwd/valdex-logging.yaml", file_config(cwd_log.string()));
    // Adding the group and others write bits makes the working-directory file one that others
    // could have written.
    fs::permissions(planted, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::add);
    const auto log_once = [&](const std::optional<fs::path>& named) {
        // Each call starts from fresh logging state, so the second configuration is not laid over
        // the first.
        reset();
        configure_logging(options_with([&](ConfigureLoggingOptions& o) {
            o.logging_config_file = named;
            o.app_name = "valdex";
        }));
        logging::get_logger("test").info("hello");
        logging::reset_loggers_for_tests();
    };
    // Found by search, the planted file is skipped with exactly one warning line, and the user
    // configuration directory's file is used instead.
    log_once(std::nullopt);
    EXPECT_EQ(read(user_log), "${HOME} hello\n");
    EXPECT_FALSE(fs::exists(cwd_log));
    EXPECT_EQ(errors.str(), "Ignoring logging configuration file " + planted.string() +
                                ": others can write to it\n");
    // Named explicitly, the same file is used despite its permissions.
    log_once(planted);
    EXPECT_EQ(read(cwd_log), "${HOME} hello\n");
}

// The per-user directories follow the XDG variables only on POSIX.
#ifndef _WIN32
TEST_F(ConfigureLoggingTest, DefaultLogFileIsInTheUserLogDirectory) {
    write("cwd/valdex-logging.yaml", file_config("${CLI_LOG_FILENAME}"));
    // The user log directory resolves to XDG_STATE_HOME/<app>/log; it is created here before
    // configure_logging runs.
    const fs::path log_dir = app::user_log_dir({"valdex", "", std::nullopt});
    EXPECT_EQ(log_dir, temp_ / "state" / "valdex" / "log");
    fs::create_directories(log_dir);
    configure_logging(options_with([&](ConfigureLoggingOptions& o) {
        o.verbose = true;
        o.app_name = "valdex";
    }));
    // Without --log-file, CLI_LOG_FILENAME defaults to <app>.log in that directory, and the global
    // log filename reports the same path.
    EXPECT_EQ(logging::log_filename(), (log_dir / "valdex.log").string());
    logging::get_logger("test").info("into the default file");
    logging::reset_loggers_for_tests();
    EXPECT_EQ(read(log_dir / "valdex.log"), "${HOME} into the default file\n");
}
#endif

TEST_F(ConfigureLoggingTest, OverridesReplaceAndAddSubstitutions) {
    // set_substitution returns the value it replaces: nullopt the first time, then first.log.
    EXPECT_EQ(set_substitution("CLI_LOG_FILENAME", (temp_ / "first.log").string()), std::nullopt);
    EXPECT_EQ(set_substitution("CLI_LOG_FILENAME", (temp_ / "override.log").string()),
              (temp_ / "first.log").string());
    set_substitution("EXTRA", "x");
    // This global filename is shadowed by the explicit CLI_LOG_FILENAME override in the table
    // below.
    logging::set_log_filename(temp_ / "global.log");
    // The built-in names come first in a fixed order, with CLI_LOG_FILENAME, APP_NAME and
    // APP_VERSION after the directories and added names such as EXTRA last.
    const Map table = logging_substitutions("valdex", std::nullopt, "1.0");
    std::vector<std::string> names;
    for (const auto& entry : table) names.push_back(entry.key.as_text());
    EXPECT_THAT(names,
                ElementsAre("HOME", "EXE_DIR", "USER_DIR", "USER_DATA_DIR", "USER_CONFIG_DIR",
                            "USER_CACHE_DIR", "SITE_DATA_DIR", "SITE_CONFIG_DIR", "USER_LOG_DIR",
                            "CLI_LOG_FILENAME", "APP_NAME", "APP_VERSION", "EXTRA"));
    EXPECT_EQ(table.at("CLI_LOG_FILENAME"), Value((temp_ / "override.log").string()));
    EXPECT_EQ(table.at("EXE_DIR"), Value("/opt/bin"));
#ifndef _WIN32
    EXPECT_EQ(table.at("USER_CONFIG_DIR"), Value((temp_ / "config").string()));
#endif

    // The override also wins when configure_logging substitutes the working directory's file.
    write("cwd/valdex-logging.yaml", file_config("${CLI_LOG_FILENAME}"));
    configure_logging(options_with([&](ConfigureLoggingOptions& o) {
        o.verbose = true;
        o.app_name = "valdex";
    }));
    logging::get_logger("test").info("overridden");
    logging::reset_loggers_for_tests();
    EXPECT_EQ(read(temp_ / "override.log"), "${HOME} overridden\n");
}

// The lines of the report the user gets for the error `call` throws
// (without their indentation), and whether it is a user error's report.
std::pair<std::vector<std::string>, bool> failure_of(const std::function<void()>& call) {
    // Returns an empty list and false when `call` throws nothing or when no report can be made for
    // the exception; otherwise exit code 1 marks a user error.
    try {
        call();
    } catch (...) {
        const auto report = brix::handling::get_err_msg_log_msg_and_code(std::current_exception());
        if (!report) return {{}, false};
        std::vector<std::string> lines;
        // Colour codes are stripped and each line's leading spaces dropped, so the expected texts
        // need neither.
        std::istringstream text(brix::text::strip_ansi(report->error_message));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line.substr(line.find_first_not_of(' ')));
        return {lines, report->exit_code == 1};
    }
    return {};
}

TEST_F(ConfigureLoggingTest, FaultsInTheUsersFileAreUserErrorsNamingIt) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> first_messages;
    };
    // Each case lists the messages the report must begin with; {dir} and {file} are replaced below
    // by the temporary root and the written file's path.
    const Case cases[] = {
        {"syntax",
         "a: [1\n",
         {"while reading logging configuration file {file}", "while parsing configuration YAML"}},
        {"unknown factory",
         "handlers:\n  h:\n    (): ext://no.such.Handler\nroot:\n  handlers: [h]\n",
         {"while applying logging configuration file {file}"}},
        {"missing directory",
         file_config("{dir}/no/such/dir/x.log"),
         {"while applying logging configuration file {file}"}},
        {"unknown substitution",
         file_config("${NO_SUCH_NAME}"),
         {"while substituting in logging configuration file {file}",
          "No value to substitute for ${NO_SUCH_NAME}"}},
        {"bad level",
         "root:\n  level: LOUD\n",
         {"while applying logging configuration file {file}"}},
        {"backup count beyond its bound",
         "handlers:\n  h:\n    (): ext://Brix.Logging.RotatingBz2FileHandler\n"
         "    filename: '{dir}/x.log'\n    maxBytes: 1000\n    backupCount: 2147483647\n",
         {"while applying logging configuration file {file}", "Unable to configure handler 'h'",
          "Exception wrapped as user error: argument 'backupCount' of "
          "'Brix.Logging.RotatingBz2FileHandler' must be an integer from 0 to 10000, not "
          "2147483647"}},
        {"larger than a settings file may be",
         "",
         {"while reading logging configuration file {file}", "while reading configuration file",
          "'{file}' is too large: 10485761 bytes, more than the 10485760 bytes (10 MiB) a text "
          "file of settings may have"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logging state is cleared so each case configures from scratch.
        reset();
        std::string text = c.text;
        // Only the first {dir} is replaced; every case holds at most one.
        if (const auto at = text.find("{dir}"); at != std::string::npos)
            text.replace(at, 5, temp_.path().string());
        const fs::path file = write("bad.yaml", text);
        // The empty text marks the size case: the file is grown to one byte past
        // MAX_USER_TEXT_FILE_BYTES, 10485760 + 1 = 10485761, the size the expected message
        // reports.
        if (text.empty()) fs::resize_file(file, brix::textfile::MAX_USER_TEXT_FILE_BYTES + 1);
        const auto [messages, user] = failure_of([&] {
            configure_logging(options_with([&](ConfigureLoggingOptions& o) {
                o.logging_config_file = file;
                o.app_name = "valdex";
            }));
        });
        EXPECT_TRUE(user);
        // At least two lines are required even where only one message is listed, so each case's
        // context line must be followed by at least one more.
        ASSERT_GE(messages.size(), std::max<std::size_t>(c.first_messages.size(), 2));
        for (std::size_t i = 0; i < c.first_messages.size(); ++i) {
            std::string expected = c.first_messages[i];
            if (const auto at = expected.find("{file}"); at != std::string::npos)
                expected.replace(at, 6, file.string());
            EXPECT_EQ(messages[i], expected);
        }
    }
}

TEST_F(ConfigureLoggingTest, StepsAreLoggedAndTheFinalConfigurationShown) {
    // The configuration's own debug messages go to a handler set up first,
    // as --debug-logging-config does.
    std::ostringstream seen;
    auto handler = std::make_shared<logging::StreamHandler>(seen);
    logging::root_logger().add_handler(handler);
    // DEBUG on the root lets configure_logging's own debug messages reach the stream.
    logging::root_logger().set_level(logging::DEBUG);
    // No run-mode flags are set, so the level computes to CRITICAL, no file is found in the empty
    // tree and the default configuration is used, as the expected lines show.
    configure_logging(options_with([&](ConfigureLoggingOptions& o) { o.app_name = "valdex"; }));
    const std::string text = brix::text::strip_ansi(seen.str());
    for (const char* line : {
             "Computing logging level by options: debug=False, quiet=False and verbose=False\n",
             "Computed logging level: CRITICAL\n",
             "Computing log file with default algorithm\n",
             "Default logging configuration file name is valdex-logging.yaml\n",
             "No logging configuration file found\n",
             "Using default logging configuration\n",
             "Available substitutions:\n    ${HOME} -> '",
             "Final logging configuration:\n  disable_existing_loggers: false  # by default\n",
             "formatter: 'raw'  # computed from CRITICAL logging level\n",
         }) {
        EXPECT_THAT(text, HasSubstr(line));
    }
}

}  // namespace
}  // namespace brix::cmdline
