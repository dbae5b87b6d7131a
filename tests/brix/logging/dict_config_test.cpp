#include "brix/logging/dict_config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "brix/handling/error_report.h"
#include "brix/logging/adapter.h"
#include "brix/logging/basic_config.h"
#include "brix/logging/file_handler.h"
#include "brix/logging/global_settings.h"
#include "brix/logging/logging_scope.h"
#include "brix/logging/registry.h"
#include "brix/text/strip_ansi.h"
#include "capture.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace brix::logging {
namespace {

using brix::List;
using brix::Map;
using brix::Value;

class DictConfigTest : public testing::LoggingTest {
  protected:
    void SetUp() override {
        // The base SetUp runs first so the loggers are fresh before the settings are reset and the
        // stream is registered.
        LoggingTest::SetUp();
        reset_global_settings_for_tests();
        register_stream("test.out", out);
    }
    void TearDown() override {
        // This runs in the reverse order of SetUp: settings first, then the loggers.
        reset_global_settings_for_tests();
        LoggingTest::TearDown();
    }

    // The shape of the program's built-in default, with the facility's own
    // formatter in place of the program's.
    static Map default_like_config() {
        // The root level is a reference to the global logging level, so this tree can be applied
        // only after set_logging_level has run, as GlobalLevelMustBeSetBeforeItIsUsed shows. The
        // LoggingScope logger is raised to CRITICAL to keep its records out of the output.
        return Map{
            {"version", 1},
            {"disable_existing_loggers", false},
            {"root", Map{{"level", "ext://Brix.Logging.level"}, {"handlers", List{"console"}}}},
            {"handlers", Map{{"console", Map{{"()", "ext://logging.StreamHandler"},
                                             {"stream", "ext://test.out"},
                                             {"formatter", "detailed"}}}}},
            {"formatters",
             Map{{"detailed",
                  Map{{"datefmt", "%Y-%m-%d %H:%M:%S"},
                      {"format",
                       "[%(asctime)s] %(thread)6d %(name)s:%(levelname)s: %(message)s"}}}}},
            {"loggers", Map{{"Brix.Logging.LoggingScope", Map{{"level", "CRITICAL"}}}}},
        };
    }

    // The default-like configuration with `entry` as `name` in `section`.
    static Value with(const char* section, const char* name, Map entry) {
        Map config = default_like_config();
        // A section missing from the defaults starts empty. For example, "filters" is absent, so
        // with("filters", "f", ...) yields a section holding only f.
        Map parts = config.contains(section) ? config.at(section).as_map() : Map{};
        // Only the named entry is replaced. Other entries of the section and every other section
        // keep their default-like values, so with("loggers", "dc.x", ...) keeps
        // Brix.Logging.LoggingScope beside dc.x.
        parts.set(name, std::move(entry));
        // The changed copy is set back as a whole, because parts is a copy of the section, not a
        // reference into config.
        config.set(section, parts);
        return Value(config);
    }

    // What the user is shown for the error dict_config raises for
    // `config`, its lines joined by " <- "; configuration faults are user
    // errors (status 1), never unexpected ones.
    static std::string config_error(const Value& config) {
        try {
            dict_config(config);
        } catch (...) {
            // An error the report function does not classify gives no report. It is returned as
            // "unexpected" plus its raw text, so it can never match an expected message.
            const auto report = handling::get_err_msg_log_msg_and_code(std::current_exception());
            if (!report) return "unexpected: " + brix::error_text(std::current_exception());
            // Any exit code other than 1 is returned as "status N", so a fault wrongly treated as
            // unexpected shows up in the comparison.
            if (report->exit_code != 1) return "status " + std::to_string(report->exit_code);
            // ANSI sequences are removed so expected strings need no colour codes.
            std::string text = text::strip_ansi(report->error_message);
            // Each newline becomes " <- ". The search restarts at the replaced spot, which now
            // holds no newline, so "A\nB\nC" becomes "A <- B <- C".
            for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
                text.replace(at, 1, " <- ");
            }
            return text;
        }
        // A configuration that applies cleanly yields "no error", so a case that wrongly succeeds
        // fails with that text.
        return "no error";
    }

    // This is registered as test.out; tests clear it with out.str("") between cases.
    std::ostringstream out;
};

TEST_F(DictConfigTest, DefaultLikeTreeLogsDetailedLinesAtTheGlobalLevel) {
    set_logging_level("INFO");
    // The global level must be set before this call, because the root's level is read from it.
    dict_config(default_like_config());
    EXPECT_EQ(root_logger().level(), INFO);
    EXPECT_EQ(plain_logger("Brix.Logging.LoggingScope").level(), CRITICAL);

    get_logger("valdex").debug("hidden");
    get_logger("valdex").info("Extracting %s", "a.txt");
    get_logger("Brix.Logging.LoggingScope").info("hidden too");
    // Only one line is expected: the debug record is below INFO and the LoggingScope logger is at
    // CRITICAL.
    const std::string line = out.str();
    // "[YYYY-MM-DD HH:MM:SS] " then the thread id right-aligned in 6 columns.
    ASSERT_GT(line.size(), 29u) << line;
    // The date format gives 19 characters at positions 1 to 19, so "] " sits at 20 and the thread
    // column at 22 to 27.
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20, 2), "] ");
    char expected_thread[16];
    // %6llu right-aligns the id in six columns, matching %(thread)6d in the format.
    std::snprintf(expected_thread, sizeof expected_thread, "%6llu",
                  static_cast<unsigned long long>(current_thread_id()));
    EXPECT_EQ(line.substr(22, 6), expected_thread);
    // The message part starts at 28, right after the six-column thread id.
    EXPECT_EQ(line.substr(28), " valdex:INFO: Extracting a.txt\n");
}

TEST_F(DictConfigTest, FormattersTakeTheFacilitysStylesAndOptions) {
    set_logging_level("INFO");
    const struct {
        Map formatter;
        std::string expected;
    } cases[] = {
        {Map{{"style", "{"}, {"format", "{levelname:<8}|{name}|{message}"}},
         "WARNING |dc.styled|hello 1\n"},
        {Map{{"style", "$"}, {"format", "$levelname ${name}: $message"}},
         "WARNING dc.styled: hello 1\n"},
        {Map{{"style", "{"}}, "hello 1\n"},  // the style's own default format
        {Map{{"format", "%(tag)s %(message)s"}, {"defaults", Map{{"tag", "[-]"}}}},
         "[-] hello 1\n"},
        {Map{{"()", "ext://Brix.Logging.PrefixedFormatter"},
             {"style", "{"},
             {"prefix", "{levelname}: "},
             {"validate", false}},
         "WARNING: hello 1\n"},
    };
    for (const auto& c : cases) {
        // Each case writes to an emptied stream, so out holds only that case's line.
        out.str("");
        // Only the "detailed" formatter changes. The console handler and the root keep the
        // default-like setup at the INFO level set above.
        dict_config(with("formatters", "detailed", c.formatter));
        get_logger("dc.styled").warning("hello %d", 1);
        // The formatter map is printed on failure to show which case broke.
        EXPECT_EQ(out.str(), c.expected) << Value(c.formatter).repr();
    }
    // Bad formatter arguments are reported under the formatter's entry name, with the argument and
    // the rejected value after " <- ".
    EXPECT_EQ(config_error(with("formatters", "detailed", Map{{"style", "x"}})),
              "Unable to configure formatter 'detailed' <- argument 'style' of "
              "'logging.Formatter' must be '%', '{' or '$', not 'x'");
    EXPECT_EQ(config_error(with("formatters", "detailed", Map{{"defaults", List{}}})),
              "Unable to configure formatter 'detailed' <- argument 'defaults' of "
              "'logging.Formatter' must be a mapping of field values, not []");
    EXPECT_EQ(config_error(with("formatters", "detailed", Map{{"fmt", "%(message)s"}})),
              "Unable to configure formatter 'detailed' <- unexpected argument 'fmt' for "
              "'logging.Formatter'");
    // An unclosed brace in a "{"-style format is rejected when the configuration is applied, not
    // when a record is formatted.
    EXPECT_EQ(
        config_error(with("formatters", "detailed", Map{{"style", "{"}, {"format", "{message"}})),
        "Unable to configure formatter 'detailed' <- single '{' without a closing '}' in "
        "format \"{message\"");
}

TEST_F(DictConfigTest, ExistingLoggersAreEnabledOrDisabledAsTheConfigurationSays) {
    // Both loggers exist before any configuration, so they count as existing loggers.
    Logger& earlier = plain_logger("dc.earlier");
    Logger& earlier_child = plain_logger("dc.configured.child");
    // This level is set by hand before configuring, so the check below sees whether applying the
    // configuration clears it.
    earlier_child.set_level(ERROR);
    Map config = default_like_config();
    config.set("root", Map{{"level", "DEBUG"}, {"handlers", List{"console"}}});
    config.set("loggers", Map{{"dc.configured", Map{{"level", "WARNING"}}}});
    // disable_existing_loggers is false in the default-like tree, so dc.earlier stays enabled.
    dict_config(config);
    EXPECT_FALSE(earlier.disabled());
    // dc.configured.child is under a configured logger, and its hand-set ERROR level goes back to
    // NOTSET so it inherits again.
    EXPECT_EQ(earlier_child.level(), NOTSET) << "children of configured loggers follow them again";

    config.set("disable_existing_loggers", true);
    // Now dc.earlier, which neither is nor descends from a configured logger, is disabled. The
    // child of dc.configured and dc.configured itself stay enabled.
    dict_config(config);
    EXPECT_TRUE(earlier.disabled());
    EXPECT_FALSE(earlier_child.disabled());
    EXPECT_FALSE(plain_logger("dc.configured").disabled());

    // A later configuration that keeps existing loggers lets them log again.
    config.set("disable_existing_loggers", false);
    // Disabling is not sticky: reapplying with false re-enables the logger.
    dict_config(config);
    EXPECT_FALSE(earlier.disabled());
}

TEST_F(DictConfigTest, HandlersLevelsFiltersAndPropagation) {
    // Records pass in order through the logger level (DEBUG), the handler level (25), and the
    // handler's name filter "dc.a". The record does not propagate past "dc".
    const Map config{
        {"version", 1},
        {"filters", Map{{"only_a", Map{{"name", "dc.a"}}}}},
        {"formatters", Map{{"plain", Map{{"format", "%(name)s %(message)s"}}}}},
        {"handlers", Map{{"out", Map{{"class", "logging.StreamHandler"},
                                     {"stream", "ext://test.out"},
                                     {"formatter", "plain"},
                                     {"level", 25},
                                     {"filters", List{"only_a"}}}}}},
        {"loggers",
         Map{{"dc", Map{{"level", "DEBUG"}, {"handlers", List{"out"}}, {"propagate", false}}}}},
        {"root", Map{{"level", "CRITICAL"}}},
    };
    // The capture is added before dict_config, so it tests that applying a configuration removes
    // handlers installed earlier.
    auto at_root = capture_root();
    dict_config(config);
    EXPECT_TRUE(root_logger().handlers().empty()) << "applying replaces every handler";
    // "dc.a.x" passes the "dc.a" filter as a descendant of that name, and a warning meets the
    // handler level.
    get_logger("dc.a.x").warning("passes");
    // "dc.b" is outside "dc.a", so the filter drops it.
    get_logger("dc.b").warning("filtered out");
    // Per its text, info is below the handler level of 25, so it is dropped even though the filter
    // passes dc.a.
    get_logger("dc.a").info("below the handler level");
    EXPECT_EQ(out.str(), "dc.a.x passes\n");
    // The root's capture stays empty both because "dc" does not propagate and because applying
    // removed it from the root.
    EXPECT_TRUE(at_root->records.empty());
}

TEST_F(DictConfigTest, FileHandlerWritesToTheNamedFile) {
    const valdex::testing::TempDir dir;
    const auto file = dir / "app.log";
    const Map config{
        {"version", 1},
        {"handlers",
         Map{{"file",
              Map{{"class", "logging.FileHandler"}, {"filename", file.string()}, {"mode", "w"}}}}},
        {"root", Map{{"level", "INFO"}, {"handlers", List{"file"}}}},
    };
    dict_config(config);
    get_logger("dc.file").info("to the file");
    // The file is read while the handler is still attached, so the record must already be on disk.
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "to the file\n");
    // This drops the file handler while the temporary directory still exists.
    reset_loggers_for_tests();
}

TEST_F(DictConfigTest, FaultsNameTheEntryAndKeepThePreviousSetUp) {
    struct Case {
        Value config;
        const char* expected;
    };
    const Case cases[] = {
        {with("handlers", "console", Map{{"()", "ext://logging.Nope"}}),
         "unknown reference 'ext://logging.Nope' at handlers / console / ()"},
        {with("handlers", "console", Map{{"class", "os.system"}}),
         "Unable to configure handler 'console' <- unknown factory 'os.system'"},
        {with("handlers", "console", Map{{"class", "logging.StreamHandler"}, {"colour", true}}),
         "Unable to configure handler 'console' <- unexpected argument 'colour' for "
         "'logging.StreamHandler'"},
        {with("handlers", "console", Map{{"class", "logging.StreamHandler"}, {"stream", "stdout"}}),
         "Unable to configure handler 'console' <- argument 'stream' of 'logging.StreamHandler' "
         "must be a "
         "registered stream such as 'ext://sys.stdout', not 'stdout'"},
        {with("handlers", "console",
              Map{{"class", "logging.StreamHandler"}, {"formatter", "nope"}}),
         "Unable to configure handler 'console' <- unknown formatter 'nope'"},
        {with("handlers", "console", Map{{"class", "logging.StreamHandler"}, {"level", "LOUD"}}),
         "Unable to configure handler 'console' <- Unknown level: 'LOUD'"},
        {with("handlers", "console", Map{{"class", "logging.Formatter"}}),
         "Unable to configure handler 'console' <- factory 'logging.Formatter' does not build a "
         "handler"},
        {with("handlers", "console", Map{{"stream", "ext://sys.stderr"}}),
         "Unable to configure handler 'console' <- the entry names no 'class' or '()' factory"},
        {with("handlers", "file",
              Map{{"class", "logging.FileHandler"}, {"filename", "/nonexistent-dir/x.log"}}),
         "Unable to configure handler 'file' <- cannot open log file '/nonexistent-dir/x.log': No "
         "such file or "
         "directory"},
        {with("formatters", "detailed", Map{{"format", "%(name"}}),
         "Unable to configure formatter 'detailed' <- incomplete format key in format '%(name'"},
        {with("loggers", "dc.x", Map{{"handlers", List{"missing"}}}),
         "Unable to configure logger 'dc.x' <- unknown handler 'missing'"},
        {with("loggers", "dc.x", Map{{"levle", "DEBUG"}}),
         "Unable to configure logger 'dc.x' <- unexpected key 'levle'"},
        {with("root", "level", Map{}),
         "Unable to configure root logger 'root' <- Level not an integer or a valid string: {}"},
        {Map{{"handlers", Map{}}}, "the logging configuration does not specify a version"},
        {Map{{"version", 2}}, "unsupported logging configuration version 2 (only 1)"},
        {Map{{"version", 1}, {"handler", Map{}}},
         "unexpected key 'handler' in the logging configuration"},
    };
    // A working basic_config setup is installed first; every failed configuration below must leave
    // it in place.
    std::ostringstream kept;
    basic_config({.format = "%(message)s", .stream = &kept});
    for (const auto& c : cases) {
        EXPECT_EQ(config_error(c.config), c.expected);
    }
    get_logger("dc.kept").warning("still here");
    // After all sixteen failed configurations, the stream from basic_config still receives
    // records.
    EXPECT_EQ(kept.str(), "still here\n");
}

TEST_F(DictConfigTest, GlobalLevelMustBeSetBeforeItIsUsed) {
    EXPECT_EQ(
        config_error(default_like_config()),
        "Unable to configure root logger 'root' <- Level not an integer or a valid string: None");
}

TEST_F(DictConfigTest, RegisteredFactoriesBuildTheProgramsOwnPieces) {
    struct Tagging : Filter {
        explicit Tagging(std::string tag) : tag(std::move(tag)) {}
        bool filter(LogRecord& record) override {
            // The field set here is what %(tag)s in the "tagged" formatter reads.
            record.set_field("tag", tag);
            return true;
        }
        std::string tag;
    };
    register_factory("Test.Tagging", [](const Map& map) {
        NamedArgs args(map, "Test.Tagging");
        // "?" is the value used when the entry has no "tag"; here it gives "T1".
        auto filter = std::make_shared<Tagging>(args.text("tag", "?"));
        args.finish();
        return filter;
    });
    const Map config{
        {"version", 1},
        {"filters", Map{{"tagging", Map{{"()", "ext://Test.Tagging"}, {"tag", "T1"}}}}},
        {"formatters", Map{{"tagged", Map{{"format", "%(tag)s %(message)s"}}}}},
        {"handlers", Map{{"out", Map{{"()", "logging.StreamHandler"},
                                     {"stream", "ext://test.out"},
                                     {"formatter", "tagged"},
                                     {"filters", List{"tagging"}}}}}},
        {"root", Map{{"level", "INFO"}, {"handlers", List{"out"}}}},
    };
    dict_config(config);
    get_logger("dc.tag").info("hello");
    // The filter runs on the handler, so the tag is set before the formatter reads it.
    EXPECT_EQ(out.str(), "T1 hello\n");
}

TEST_F(DictConfigTest, ProgramPiecesByTheirNames) {
    const valdex::testing::TempDir dir;
    const Map config{
        {"version", 1},
        {"filters", Map{{"indent", Map{{"()", "ext://Brix.Logging.AddLoggingScopeIndentFilter"},
                                       {"record_field", "indent"},
                                       {"indent", "  "}}},
                        {"color", Map{{"()", "ext://Brix.Logging.AddColorLevelNameFilter"},
                                      {"record_field", "color_levelname"}}},
                        {"short", Map{{"()", "Brix.Logging.AddLoggerNameShortcutFilter"},
                                      {"record_field", "short"},
                                      {"part_count", 1}}},
                        {"strip", Map{{"()", "ext://Brix.Logging.StripAnsiFilter"}}}}},
        {"formatters", Map{{"raw", Map{{"()", "ext://Brix.Logging.PrefixedFormatter"},
                                       {"prefix", "%(indent)s%(short)s:%(color_levelname)s: "},
                                       {"format", "%(message)s"}}},
                           {"precise", Map{{"()", "ext://Brix.Logging.PreciseTimeFormatter"},
                                           {"format", "%(asctime)s %(message)s"},
                                           {"datefmt", "%S.%6f"}}}}},
        {"handlers", Map{{"out", Map{{"()", "ext://logging.StreamHandler"},
                                     {"stream", "ext://test.out"},
                                     {"formatter", "raw"},
                                     {"filters", List{"indent", "color", "short", "strip"}}}},
                         {"sized", Map{{"()", "ext://Brix.Logging.RotatingBz2FileHandler"},
                                       {"filename", (dir / "sized.log").string()},
                                       {"maxBytes", 1000},
                                       {"backupCount", 2},
                                       {"formatter", "precise"}}},
                         {"timed", Map{{"()", "ext://Brix.Logging.TimedRotatingFileHandler"},
                                       {"filename", (dir / "timed.log").string()},
                                       {"when", "midnight"},
                                       {"atTime", "03:00"},
                                       {"compression", "gz"},
                                       {"line_processor", "ext://Brix.Logging.strip_ansi"},
                                       {"backupCount", 3}}}}},
        {"root", Map{{"level", "DEBUG"}, {"handlers", List{"out", "sized", "timed"}}}},
        // The scope's own entered/left records are not what this test is about.
        {"loggers", Map{{"Brix.Logging.LoggingScope", Map{{"level", "CRITICAL"}}}}},
    };
    dict_config(config);
    {
        // Inside a logging scope, the indent filter writes "  " into the "indent" field used by
        // the raw formatter's prefix.
        auto in_scope = logging_scope.scope();
        get_logger("Brix.Logging.demo").warning("\x1b[31;1mfirst\x1b[0m line\nsecond line");
    }
    // part_count 1 shortens "Brix.Logging.demo" to "...demo", and the level name gets its colour
    // codes. The message loses its own escape sequences. The second line is indented by 19 spaces,
    // the visible width of "  ...demo:WARNING: " without the escape sequences around the level
    // name.
    EXPECT_EQ(out.str(),
              "  ...demo:\x1b[33;1mWARNING\x1b[0m: first line\n"
              "                   second line\n");
    // The reset closes the file handlers, so both files are complete before they are read.
    reset_loggers_for_tests();
    // The timed handler has no formatter, so it writes the bare message, with strip_ansi applied
    // to each line.
    EXPECT_EQ(valdex::testing::read_file(dir / "timed.log"), "first line\nsecond line\n");
    const std::string sized = valdex::testing::read_file(dir / "sized.log");
    // "SS.ffffff " (seconds and all six digits of the fraction), then the message.
    ASSERT_EQ(sized.size(), 33u) << sized;
    std::string shape = sized.substr(0, 9);
    // Every digit becomes '9', so only the layout is checked, not the clock's value.
    for (char& c : shape) c = std::isdigit(static_cast<unsigned char>(c)) ? '9' : c;
    EXPECT_EQ(shape, "99.999999") << sized;
    EXPECT_EQ(sized.substr(9), " first line\nsecond line\n");
    // The test expects a bz2 file next to sized.log after the reset, though far fewer than
    // maxBytes bytes were written.
    EXPECT_TRUE(std::filesystem::exists(dir / "sized.log.bz2"));
}

TEST_F(DictConfigTest, FaultsInProgramPiecesAreUserErrorsNamingTheEntry) {
    const std::string missing_dir = "/nonexistent-dir/x.log";
    // The extra keys are added on top of the base entry and replace base keys of the same name, so
    // every case starts from a valid timed handler.
    auto timed = [](Map extra) {
        Map entry{{"()", "ext://Brix.Logging.TimedRotatingFileHandler"},
                  {"filename", "/tmp/x.log"}};
        for (const auto& [key, value] : extra) entry.set(key, value);
        return with("handlers", "file", entry);
    };
    struct Case {
        Value config;
        std::string expected;
    };
    // The cases fix the accepted ranges. maxBytes is 0 or 1000 to 2147483647. backupCount is 0 to
    // 10000. The interval is 1 to 3660 for 'D' and 1 to 522 for 'W0'.
    const Case cases[] = {
        {with("handlers", "file",
              Map{{"()", "ext://Brix.Logging.RotatingBz2FileHandler"}, {"filename", missing_dir}}),
         "Unable to configure handler 'file' <- cannot open log file '" + missing_dir +
             "': No such file or directory"},
        {with("handlers", "file",
              Map{{"()", "ext://Brix.Logging.RotatingBz2FileHandler"},
                  {"filename", "/tmp/x.log"},
                  {"maxBytes", -5}}),
         "Unable to configure handler 'file' <- argument 'maxBytes' of "
         "'Brix.Logging.RotatingBz2FileHandler' must be 0 or an integer from 1000 to 2147483647, "
         "not -5"},
        {with("handlers", "file",
              Map{{"()", "ext://Brix.Logging.RotatingBz2FileHandler"},
                  {"filename", "/tmp/x.log"},
                  {"maxBytes", 999}}),
         "Unable to configure handler 'file' <- argument 'maxBytes' of "
         "'Brix.Logging.RotatingBz2FileHandler' must be 0 or an integer from 1000 to 2147483647, "
         "not 999"},
        {with("handlers", "file",
              Map{{"()", "ext://logging.handlers.RotatingFileHandler"},
                  {"filename", "/tmp/x.log"},
                  {"backupCount", 2147483647}}),
         "Unable to configure handler 'file' <- argument 'backupCount' of "
         "'logging.handlers.RotatingFileHandler' must be an integer from 0 to 10000, not "
         "2147483647"},
        {timed(Map{{"backupCount", 10001}}),
         "Unable to configure handler 'file' <- argument 'backupCount' of "
         "'Brix.Logging.TimedRotatingFileHandler' must be an integer from 0 to 10000, not 10001"},
        {timed(Map{{"when", "D"}, {"interval", 3661}}),
         "Unable to configure handler 'file' <- the rotation interval must be from 1 to 3660 for "
         "'D' (ten years at most), not 3661"},
        {timed(Map{{"when", "W0"}, {"interval", 2147483647}}),
         "Unable to configure handler 'file' <- the rotation interval must be from 1 to 522 for "
         "'W0' (ten years at most), not 2147483647"},
        {timed(Map{{"compression", "zip"}}),
         "Unable to configure handler 'file' <- unknown compression 'zip' (bz2, gz or none)"},
        {timed(Map{{"atTime", "25:00"}}),
         "Unable to configure handler 'file' <- invalid time of day '25:00' (HH:MM or HH:MM:SS)"},
        {timed(Map{{"when", "fortnight"}}),
         "Unable to configure handler 'file' <- invalid rotation interval 'fortnight' (S, M, H, "
         "D, MIDNIGHT or W0 to W6)"},
        {timed(Map{{"line_processor", "ext://Brix.Logging.nope"}}),
         "unknown reference 'ext://Brix.Logging.nope' at handlers / file / line_processor"},
        {timed(Map{{"line_processor", 3}}),
         "Unable to configure handler 'file' <- unknown line processor 3"},
        {with("filters", "f", Map{{"()", "ext://Brix.Logging.AddColorLevelNameFilter"}}),
         "Unable to configure filter 'f' <- 'Brix.Logging.AddColorLevelNameFilter' needs the "
         "argument 'record_field'"},
        {with("filters", "f",
              Map{{"()", "ext://Brix.Logging.AddColorLevelNameFilter"}, {"record_field", ""}}),
         "Unable to configure filter 'f' <- the record field of a filter must have a name"},
        {with("filters", "f",
              Map{{"()", "ext://Brix.Logging.AddLoggerNameShortcutFilter"},
                  {"record_field", "short"},
                  {"part_count", "two"}}),
         "Unable to configure filter 'f' <- argument 'part_count' of "
         "'Brix.Logging.AddLoggerNameShortcutFilter' must be an integer, not 'two'"},
        {with("formatters", "detailed",
              Map{{"()", "ext://Brix.Logging.PrefixedFormatter"}, {"colour", false}}),
         "Unable to configure formatter 'detailed' <- unexpected argument 'colour' for "
         "'Brix.Logging.PrefixedFormatter'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config_error(c.config), c.expected);
    }
}

}  // namespace
}  // namespace brix::logging
