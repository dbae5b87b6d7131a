#include "brix/logging/dict_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brix/logging/adapter.h"
#include "brix/logging/basic_config.h"
#include "brix/logging/file_handler.h"
#include "brix/logging/global_settings.h"
#include "brix/logging/registry.h"
#include "capture.h"
#include "support/temp_dir.h"

namespace brix::logging {
namespace {

using brix::List;
using brix::Map;
using brix::Value;

class DictConfigTest : public testing::LoggingTest {
  protected:
    void SetUp() override {
        LoggingTest::SetUp();
        reset_global_settings_for_tests();
        register_stream("test.out", out);
    }
    void TearDown() override {
        reset_global_settings_for_tests();
        LoggingTest::TearDown();
    }

    // The shape of the program's built-in default, with the facility's own
    // formatter in place of the program's.
    static Map default_like_config() {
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

    // The message of the error dict_config raises for `config`, and its cause's.
    static std::string config_error(const Value& config) {
        try {
            dict_config(config);
        } catch (const LoggingConfigError& e) {
            std::string text = e.what();
            if (e.cause()) text += " <- " + brix::error_text(e.cause());
            return text;
        }
        return "no error";
    }

    std::ostringstream out;
};

TEST_F(DictConfigTest, DefaultLikeTreeLogsDetailedLinesAtTheGlobalLevel) {
    set_logging_level("INFO");
    dict_config(default_like_config());
    EXPECT_EQ(root_logger().level(), INFO);
    EXPECT_EQ(plain_logger("Brix.Logging.LoggingScope").level(), CRITICAL);

    get_logger("valdex").debug("hidden");
    get_logger("valdex").info("Extracting %s", "a.txt");
    get_logger("Brix.Logging.LoggingScope").info("hidden too");
    const std::string line = out.str();
    // "[YYYY-MM-DD HH:MM:SS] " then the thread id right-aligned in 6 columns.
    ASSERT_GT(line.size(), 29u) << line;
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20, 2), "] ");
    char expected_thread[16];
    std::snprintf(expected_thread, sizeof expected_thread, "%6llu",
                  static_cast<unsigned long long>(current_thread_id()));
    EXPECT_EQ(line.substr(22, 6), expected_thread);
    EXPECT_EQ(line.substr(28), " valdex:INFO: Extracting a.txt\n");
}

TEST_F(DictConfigTest, ExistingLoggersStayEnabledUnlessDisabled) {
    Logger& earlier = plain_logger("dc.earlier");
    Logger& earlier_child = plain_logger("dc.configured.child");
    earlier_child.set_level(ERROR);
    Map config = default_like_config();
    config.set("root", Map{{"level", "DEBUG"}, {"handlers", List{"console"}}});
    config.set("loggers", Map{{"dc.configured", Map{{"level", "WARNING"}}}});
    dict_config(config);
    EXPECT_FALSE(earlier.disabled());
    EXPECT_EQ(earlier_child.level(), NOTSET) << "children of configured loggers follow them again";

    config.set("disable_existing_loggers", true);
    dict_config(config);
    EXPECT_TRUE(earlier.disabled());
    EXPECT_FALSE(earlier_child.disabled());
    EXPECT_FALSE(plain_logger("dc.configured").disabled());
}

TEST_F(DictConfigTest, HandlersLevelsFiltersAndPropagation) {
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
    auto at_root = capture_root();
    dict_config(config);
    EXPECT_TRUE(root_logger().handlers().empty()) << "applying replaces every handler";
    get_logger("dc.a.x").warning("passes");
    get_logger("dc.b").warning("filtered out");
    get_logger("dc.a").info("below the handler level");
    EXPECT_EQ(out.str(), "dc.a.x passes\n");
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
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "to the file\n");
    reset_loggers_for_tests();
}

TEST_F(DictConfigTest, FaultsNameTheEntryAndKeepThePreviousSetUp) {
    auto with = [](const char* section, const char* name, Map entry) {
        Map config = default_like_config();
        Map parts = config.at(section).as_map();
        parts.set(name, std::move(entry));
        config.set(section, parts);
        return Value(config);
    };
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
    std::ostringstream kept;
    basic_config({.format = "%(message)s", .stream = &kept});
    for (const auto& c : cases) {
        EXPECT_EQ(config_error(c.config), c.expected);
    }
    get_logger("dc.kept").warning("still here");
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
            record.set_field("tag", tag);
            return true;
        }
        std::string tag;
    };
    register_factory("Test.Tagging", [](const Map& map) {
        NamedArgs args(map, "Test.Tagging");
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
    EXPECT_EQ(out.str(), "T1 hello\n");
}

}  // namespace
}  // namespace brix::logging
