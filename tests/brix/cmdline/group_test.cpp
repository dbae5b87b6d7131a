/*
 * Checks command groups and their help: command names matched by unique prefix, basic and advanced
 * command listings, the repeat marker in option headings, mutually exclusive flags, the markup
 * formatter's column width and inline markup, and the logging level chosen from run-mode flags.
 * The equipped fixture builds a Group whose automatic options depend on configure_logging and
 * on_exception, records each handled error, and can make its per-command wrapper throw. The global
 * debug record is reset around each equipped test because running a group writes to it.
 */
#include "brix/cmdline/group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brix/cmdline/configure_logging.h"
#include "brix/cmdline/markup_help_formatter.h"
#include "brix/cmdline/option.h"
#include "brix/cmdline/parser/errors.h"
#include "brix/errors/user_error.h"
#include "brix/runmode/debug_ctx.h"

namespace brix::cmdline {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A group without run modes or error handling, whose commands return their
// own name; help goes to `printed`.
struct GroupFixture : ::testing::Test {
    // Each call replaces the previous group. Names starting with "adv-" register advanced
    // commands, and every command returns its own name, so run's result tells which command was
    // chosen.
    void make_group(std::vector<std::string> names, bool accept_prefixes = true,
                    std::vector<ParameterPtr> params = {}) {
        GroupBaseSettings s;
        s.command.name = "prog";
        s.command.params = std::move(params);
        s.accept_command_prefixes = accept_prefixes;
        group = std::make_unique<GroupBase>(std::move(s));
        for (const auto& name : names) {
            // rfind from position 0 can only match at the start, so this is a prefix test.
            const bool advanced = name.rfind("adv-", 0) == 0;
            group->command({.name = name, .short_help = "Runs " + name, .advanced = advanced},
                           [name](Context&, Map) { return Value(name); });
        }
    }

    // The command's result, the help printed, or the usage error's message.
    std::string run(const std::vector<std::string>& args) {
        parser::ContextSettings settings;
        // Help is captured instead of printed. printed is cleared before each run, so a non-empty
        // text after main means help was shown, and that text is returned in place of the result.
        settings.help_printer = [this](const std::string& text, std::optional<bool>) {
            printed = text;
        };
        settings.formatter_factory = markup_help_formatter_factory();
        printed.clear();
        try {
            const Value result = group->main(args, "prog", settings);
            return printed.empty() ? result.str() : printed;
        } catch (const parser::UsageError& e) {
            return "error: " + e.message();
        }
    }

    std::unique_ptr<GroupBase> group;
    std::string printed;
};

TEST_F(GroupFixture, CommandNamesAndPrefixes) {
    make_group({"bb", "ba", "bc", "bbx", "long-name"});
    struct Case {
        std::string word;
        std::string result;
    };
    // "b" begins four names, listed sorted in the error; "bb" is itself a name and is chosen
    // although "bbx" begins with it.
    const Case cases[] = {
        {"bb", "bb"},  // an exact name wins over the longer names it begins
        {"bbx", "bbx"},
        {"lo", "long-name"},
        {"b", "error: b is ambiguous (matches are: ba, bb, bbx and bc)"},
        {"x", "error: No such command 'x'."},
    };
    for (const auto& c : cases) EXPECT_EQ(run({c.word}), c.result) << c.word;

    // With prefixes refused, only whole names match.
    make_group({"bb", "long-name"}, false);
    EXPECT_EQ(run({"long-name"}), "long-name");
    EXPECT_EQ(run({"lo"}), "error: No such command 'lo'.");
}

TEST_F(GroupFixture, BasicAndAdvancedListingsKeepRegistrationOrder) {
    make_group({"zeta", "adv-z", "alpha", "adv-a"});
    // Listings keep registration order, zeta before alpha, and leave out advanced commands.
    EXPECT_EQ(group->list_basic_commands(*group->make_context("prog", {"zeta"})),
              (std::vector<std::string>{"zeta", "alpha"}));
    const std::string basic = run({"-h"});
    EXPECT_THAT(basic, HasSubstr("Commands:\n\n  zeta   Runs zeta\n  alpha  Runs alpha"));
    EXPECT_THAT(basic, Not(HasSubstr("adv-")));
    // show_advanced_help follows the last run: false after -h, true after --advanced-help.
    EXPECT_FALSE(group->show_advanced_help());

    const std::string advanced = run({"--advanced-help"});
    EXPECT_THAT(advanced,
                HasSubstr("Advanced commands:\n\n  adv-z  Runs adv-z\n  adv-a  Runs adv-a"));
    EXPECT_TRUE(group->show_advanced_help());
}

TEST_F(GroupFixture, RepeatSuffixOnlyWhereAnOptionRepeats) {
    const auto option = [](const char* name, bool multiple, bool advanced) {
        OptionSettings s;
        s.multiple = multiple;
        s.advanced = advanced;
        s.help = "Some help.";
        return std::make_shared<Option>(std::vector<std::string>{name}, s);
    };
    // --many both repeats and is advanced, so only the advanced heading carries the repeat marker
    // and the plain Options heading has none.
    make_group({"c"}, true, {option("--plain", false, false), option("--many", true, true)});
    std::string help = run({"--advanced-help"});
    EXPECT_THAT(help, HasSubstr("\nOptions:\n\n"));
    EXPECT_THAT(help, HasSubstr("\nAdvanced options ([+] can be repeated):\n\n  --many TEXT"));
    help = run({"-h"});
    EXPECT_THAT(help, Not(HasSubstr("--many"))) << "advanced options only in advanced help";

    // Here the repeating option is basic, so the plain heading gets the marker.
    make_group({"c"}, true, {option("--many", true, false)});
    EXPECT_THAT(run({"-h"}), HasSubstr("\nOptions ([+] can be repeated):\n\n"));
}

TEST(OptionTest, MutuallyExclusiveOptionsNameEachOther) {
    const auto option = [](const char* name, std::set<std::string> excluded) {
        OptionSettings s;
        s.is_flag = true;
        // Exclusions are named by parameter name with underscores, while the error names the
        // options as spelled.
        s.mutually_exclusive = std::move(excluded);
        return std::make_shared<Option>(std::vector<std::string>{name}, s);
    };
    parser::CommandSettings s;
    s.name = "cmd";
    s.params = {option("--a", {"b_opt", "c_opt"}), option("--b-opt", {}), option("--c-opt", {})};
    s.callback = [](Context&, Map kwargs) { return Value(kwargs); };
    parser::Command command(std::move(s));
    const auto run = [&](const std::vector<std::string>& args) {
        try {
            return command.main(args, "cmd").repr();
        } catch (const parser::UsageError& e) {
            return e.message();
        }
    };
    // Only --a declares exclusions, and the message lists all of them although just --b-opt was
    // given.
    EXPECT_EQ(run({"--a", "--b-opt"}), "'--a' is mutually exclusive with '--b-opt' and '--c-opt'");
    EXPECT_EQ(run({"--a"}), "{'a': True, 'b_opt': False, 'c_opt': False}");
    // --b-opt and --c-opt declare none, so they may be given together.
    EXPECT_EQ(run({"--b-opt", "--c-opt"}), "{'a': False, 'b_opt': True, 'c_opt': True}");
}

TEST(MarkupHelpFormatterTest, FirstColumnIsThreeEighthsOfTheWidth) {
    for (const int width : {80, 110}) {
        // Both sizes are width + 2, and the formatter's width comes out two less.
        MarkupHelpFormatter f(Map{}, width + 2, width + 2);
        ASSERT_EQ(f.width(), width);
        // Integer division: 80 * 3 / 8 = 30 and 110 * 3 / 8 = 41.
        const int col_max = width * 3 / 8;
        const std::string fits(static_cast<std::size_t>(col_max), 'a');
        const std::string too_wide(static_cast<std::size_t>(col_max + 1), 'b');
        // Although 10 is passed, the expected output uses three eighths of the width. The entry
        // one character longer goes on its own line, and its text starts at col_max + 2.
        f.write_dl({{fits, "x"}, {too_wide, "y"}}, 10);
        EXPECT_EQ(f.getvalue(), fits + "  x\n" + too_wide + "\n" +
                                    std::string(static_cast<std::size_t>(col_max + 2), ' ') +
                                    "y\n");
    }
}

TEST(MarkupHelpFormatterTest, HeadingsAndMarkupInHelpTexts) {
    MarkupHelpFormatter f(Map{}, 52, 52);  // 50 columns
    {
        // The section writes its heading with a colon, keeps its brackets literally, and indents
        // its body by two.
        parser::HelpFormatter::Section section(f, "Options [x]");
        f.write_text("Use [b green]test_value[/] and then some more [b green]test_func[/] here.");
    }
    // The tag near the line end is rendered before wrapping, never split.
    EXPECT_EQ(f.getvalue(),
              "Options [x]:\n"
              "\n"
              "  Use \x1b[1;32mtest_value\x1b[0m and then some more \x1b[1;32mtest_func\x1b[0m\n"
              "  here.\n");
}

TEST(RunModeTest, LoggingLevelFollowsTheRunModes) {
    struct Case {
        bool debug, quiet, verbose;
        std::string level;
        std::string console_formatter;
    };
    // debug wins over both others; verbose alone gives INFO, verbose with quiet gives WARNING, and
    // quiet alone stays at CRITICAL, as with no flags.
    const Case cases[] = {
        {false, false, false, "CRITICAL", "raw"}, {false, true, false, "CRITICAL", "raw"},
        {false, false, true, "INFO", "raw"},      {false, true, true, "WARNING", "raw"},
        {true, true, false, "DEBUG", "detailed"}, {true, false, true, "DEBUG", "detailed"},
    };
    for (const auto& c : cases) {
        const std::string level = logging_level_by_cli_options(c.debug, c.quiet, c.verbose);
        EXPECT_EQ(level, c.level);
        const app::ConfigDict config = read_logging_config(std::nullopt, level);
        const app::CfgPath formatter{"handlers", "console", "formatter"};
        EXPECT_EQ(config.at("handlers").as_map().at("console").as_map().at("formatter"),
                  Value(c.console_formatter));
        // Only DEBUG keeps the default's detailed formatter, so only then is the source "by
        // default".
        EXPECT_EQ(config.source->at(formatter)->str(),
                  level == "DEBUG" ? "by default" : "computed from " + level + " logging level");
    }
}

// A group with run modes, error handling through `handler` and a
// per-command wrapper that can fail.
struct EquippedGroupFixture : ::testing::Test {
    // Running a group writes the global debug_ctx, which a test below checks, so it is cleared on
    // both sides.
    void SetUp() override { reset_debug_ctx_for_tests(); }
    void TearDown() override { reset_debug_ctx_for_tests(); }

    std::unique_ptr<Group> make_group(bool configure_logging, OnException on_exception) {
        GroupSettings s;
        s.command.name = "prog";
        s.configure_logging = configure_logging;
        s.on_exception = std::move(on_exception);
        // Each registered command's callback is wrapped in a function that throws a UserError
        // while wrapper_fails is set and otherwise calls the command.
        s.make_command_decorator = [this](const CommandRegistration&) -> CallbackWrapper {
            return [this](Callback inner) -> Callback {
                return [this, inner](Context& ctx, Map kwargs) {
                    if (wrapper_fails) throw UserError("wrapper failed");
                    return inner(ctx, std::move(kwargs));
                };
            };
        };
        auto group = std::make_unique<Group>(std::move(s));
        group->command({.name = "cmd"}, [](Context&, Map) -> Value { return "done"; });
        return group;
    }

    static std::vector<std::string> param_names(const parser::Command& command) {
        std::vector<std::string> names;
        for (const auto* p : command.get_params()) names.push_back(p->name());
        return names;
    }

    bool wrapper_fails = false;
    std::vector<std::string> handled;
    // Records the kind of each handled error and returns "handled" as the command's result.
    handling::ExceptionHandler recorder = [this](const handling::CaughtError& e, const Map&) {
        handled.push_back(e.kind);
        return Value("handled");
    };
};

TEST_F(EquippedGroupFixture, OptionsInHelpOrder) {
    // With logging configured, the logging options follow the run-mode ones, and the help options
    // come last.
    EXPECT_EQ(param_names(*make_group(true, recorder)),
              (std::vector<std::string>{"verbose", "quiet", "debug", "logging_config", "log_file",
                                        "debug_logging_config", "advanced_help", "help"}));
    // Error handling alone declares --debug; no handling at all declares nothing.
    EXPECT_EQ(param_names(*make_group(false, recorder)),
              (std::vector<std::string>{"debug", "advanced_help", "help"}));
    // text::Unspecified as on_exception means no error handling, and then no --debug either.
    EXPECT_EQ(param_names(*make_group(false, text::Unspecified)),
              (std::vector<std::string>{"advanced_help", "help"}));
}

TEST_F(EquippedGroupFixture, RunModeOptionsFillTheRecordAndTheLaterOneWins) {
    auto group = make_group(false, recorder);
    // -d then --no-debug resolves to false: the later option wins.
    EXPECT_EQ(group->main({"-d", "--no-debug", "cmd"}, "prog"), Value("done"));
    EXPECT_FALSE(debug_ctx.debug());
    EXPECT_EQ(group->main({"-d", "cmd"}, "prog"), Value("done"));
    EXPECT_TRUE(debug_ctx.debug());
}

TEST_F(EquippedGroupFixture, TheCommandErrorWrapperSurroundsThePerCommandWrapper) {
    auto group = make_group(false, recorder);
    wrapper_fails = true;
    // The wrapper's UserError reaches the recorder, so error handling lies outside the per-command
    // wrapper.
    EXPECT_EQ(group->main({"cmd"}, "prog"), Value("handled"));
    EXPECT_EQ(handled, std::vector<std::string>{"UserError"});

    handled.clear();
    auto unhandled = make_group(false, text::Unspecified);
    // Without handling, the same error leaves main.
    EXPECT_THROW(unhandled->main({"cmd"}, "prog"), UserError);
    EXPECT_TRUE(handled.empty());
}

}  // namespace
}  // namespace brix::cmdline

namespace brix::cmdline {
namespace {

TEST_F(EquippedGroupFixture, SubgroupsHaveHelpOptionsButNoErrorHandling) {
    auto group = make_group(false, recorder);
    GroupBase& sub = group->group({.name = "sub", .short_help = "A subgroup"});
    sub.command({.name = "fail"}, [](Context&, Map) -> Value { throw UserError("inner"); });
    sub.command({.name = "ok"}, [](Context& ctx, Map) -> Value { return ctx.command_path(); });
    // "o" is a prefix of "ok" within the subgroup, and the command path joins the program,
    // subgroup and command names.
    EXPECT_EQ(group->main({"sub", "o"}, "prog"), Value("prog sub ok"));
    EXPECT_EQ(param_names(sub), (std::vector<std::string>{"advanced_help", "help"}));
    // The subgroup command's UserError escapes main and the recorder sees nothing.
    EXPECT_THROW(group->main({"sub", "fail"}, "prog"), UserError);
    EXPECT_TRUE(handled.empty());
}

TEST_F(EquippedGroupFixture, ASingleCommandProgramIsEquippedLikeTheGroup) {
    CommandSettings s;
    s.command.name = "single";
    s.configure_logging = false;
    s.on_exception = recorder;
    s.command.callback = [](Context&, Map) -> Value { throw UserError("no"); };
    Command command(std::move(s));
    // A single command gets --debug and --help but no --advanced-help.
    EXPECT_EQ(param_names(command), (std::vector<std::string>{"debug", "help"}));
    // -d is processed before the failing callback runs, so the debug record is set and the error
    // is still handled.
    EXPECT_EQ(command.main({"-d"}, "single"), Value("handled"));
    EXPECT_TRUE(debug_ctx.debug());
    EXPECT_EQ(handled, std::vector<std::string>{"UserError"});
}

}  // namespace
}  // namespace brix::cmdline
