/*
 * Tests the stdout overrides read from QV_STDOUT_IS_TERMINAL and QV_STDOUT_WIDTH, the bool_option
 * parser, and console_escape_policy for each standard stream. The fixture sends user warnings to
 * an ostringstream and adds a stream handler to the "qv" logger. use() sets both variables and
 * then resets the cached override, because the settings are read once and kept. TearDown undoes
 * all of this, so no test sees another's variables or cached result. The escape policy test saves
 * the variables it touches and restores them at the end.
 */
#include "qv/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "brix/errors/user_error.h"
#include "brix/logging/handler.h"
#include "brix/logging/logger.h"
#include "brix/term/console.h"
#include "qv/output.h"
#include "support/env.h"
#include "support/expect_throw.h"

namespace qv {
namespace {

using ::testing::HasSubstr;

// Sets the two override variables (nullptr: unset), captures warnings and
// the records of the module's logger.
class TerminalOverrideTest : public ::testing::Test {
  protected:
    // Warnings and log records are captured from the start, so a test can check that nothing was
    // shown.
    void SetUp() override {
        set_error_output_for_tests(&warnings);
        brix::logging::plain_logger("qv").add_handler(log_handler);
    }
    // The variables are unset before the reset, so nothing cached or set carries into the next
    // test. Error output goes back to its default last.
    void TearDown() override {
        brix::logging::plain_logger("qv").remove_handler(log_handler);
        set_env(IS_TERMINAL_OPTION, nullptr);
        set_env(TERMINAL_WIDTH_OPTION, nullptr);
        reset_terminal_override_for_tests();
        set_error_output_for_tests(nullptr);
    }

    // A null value unsets the variable, which stands for "not set" in the cases.
    void set_env(std::string_view name, const char* value) {
        std::string key(name);
        if (value) {
            valdex::testing::set_env(key, value);
        } else {
            valdex::testing::unset_env(key);
        }
    }
    // The reset comes after both variables are set, so the next query reads the new values.
    void use(const char* is_terminal, const char* width) {
        set_env(IS_TERMINAL_OPTION, is_terminal);
        set_env(TERMINAL_WIDTH_OPTION, width);
        reset_terminal_override_for_tests();
    }

    std::ostringstream warnings;
    std::ostringstream log;
    // The same handler object is kept so that TearDown can remove exactly what SetUp added.
    std::shared_ptr<brix::logging::Handler> log_handler =
        std::make_shared<brix::logging::StreamHandler>(log);
};

// Booleans are read in any case. Spaces around the width and a leading "+" are accepted, and 10000
// is the largest width allowed. When stdout is not a terminal, the width is not checked, so even
// "junk" passes.
TEST_F(TerminalOverrideTest, GoodValues) {
    struct Case {
        const char* is_terminal;
        const char* width;
        bool expected_terminal;
        int expected_columns;  // 0: the real terminal's width, not checked
    };
    const Case cases[] = {
        {"1", "100", true, 100},     {"On", " 120 ", true, 120},   {"true", "+90", true, 90},
        {"no", "100", false, 0},     {"FALSE", nullptr, false, 0}, {"off", "junk", false, 0},
        {"1", "10000", true, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.is_terminal) + " / " + (c.width ? c.width : "unset"));
        use(c.is_terminal, c.width);
        EXPECT_EQ(stdout_is_terminal(), c.expected_terminal);
        // A zero in expected_columns skips the width check, because the real terminal decides it.
        if (c.expected_columns) {
            EXPECT_EQ(stdout_columns(), c.expected_columns);
        }
    }
    EXPECT_EQ(warnings.str(), "");
}

// Saying "terminal" without a width falls back to 80 columns. The warning is shown once, even
// though stdout_is_terminal is asked twice.
TEST_F(TerminalOverrideTest, TerminalWithoutWidthWarnsOnceAndUses80Columns) {
    use("YES", nullptr);
    EXPECT_TRUE(stdout_is_terminal());
    EXPECT_EQ(stdout_columns(), 80);
    EXPECT_TRUE(stdout_is_terminal());
    std::string shown = warnings.str();
    EXPECT_THAT(shown, HasSubstr("User warning: "));
    EXPECT_THAT(shown,
                HasSubstr("QV_STDOUT_IS_TERMINAL is set to YES but QV_STDOUT_WIDTH is not set. "
                          "Using default terminal width of 80 characters."));
    // The search for a second warning starts one past the first, so any repeat would be found.
    EXPECT_EQ(shown.find("User warning", shown.find("User warning") + 1), std::string::npos)
        << "shown more than once: " << shown;
}

// After the first query, changes to the variables are ignored until the cache is reset.
TEST_F(TerminalOverrideTest, SettingsAreReadOnceAndKept) {
    use("1", "100");
    EXPECT_EQ(stdout_columns(), 100);
    set_env(TERMINAL_WIDTH_OPTION, "50");
    set_env(IS_TERMINAL_OPTION, "0");
    EXPECT_TRUE(stdout_is_terminal());
    EXPECT_EQ(stdout_columns(), 100);
}

// An empty boolean is bad. The width must be an integer: "12x" and a value past the int range are
// rejected. It must also be positive and at most 10000. The message names the variable and quotes
// the text.
TEST_F(TerminalOverrideTest, BadValuesFailEveryQueryWithAMessageNamingTheVariable) {
    struct Case {
        const char* is_terminal;
        const char* width;
        std::string message;
    };
    const Case cases[] = {
        {"maybe", nullptr,
         "Bad value of QV_STDOUT_IS_TERMINAL environment variable: expected bool but got 'maybe'."},
        {"", "80",
         "Bad value of QV_STDOUT_IS_TERMINAL environment variable: expected bool but got ''."},
        {"1", "wide",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer but got 'wide'."},
        {"1", "12x",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer but got '12x'."},
        {"1", "99999999999",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer but got "
         "'99999999999'."},
        {"1", "0",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected positive integer but got "
         "'0'."},
        {"1", "-5",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected positive integer but got "
         "'-5'."},
        {"1", "10001",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer of at most 10000 "
         "but got '10001'."},
        {"1", "2147483647",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer of at most 10000 "
         "but got '2147483647'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.is_terminal) + " / " + (c.width ? c.width : "unset"));
        use(c.is_terminal, c.width);
        log.str("");
        // A bad value throws on every query, and each failure logs its message, so two attempts
        // leave two identical log lines.
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failure is not remembered as a value
            EXPECT_THROW_THAT(stdout_columns(), brix::UserError, [&](const brix::UserError& error) {
                EXPECT_EQ(error.message(), c.message);
            });
        }
        EXPECT_EQ(log.str(), c.message + "\n" + c.message + "\n");
    }
}

// Case is ignored, but the text must match exactly: "y" and " 1" are rejected, since no spaces are
// trimmed here. No value gives no result.
TEST(BoolOption, ReadsTheUsualTextsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {{"1", true},    {"ON", true},    {"Yes", true},
                                                  {"true", true}, {"0", false},    {"No", false},
                                                  {"OFF", false}, {"False", false}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(bool_option(text), expected) << text;
    EXPECT_EQ(bool_option(std::nullopt), std::nullopt);
    EXPECT_THROW(bool_option("y"), brix::ValueError);
    EXPECT_THROW(bool_option(" 1"), brix::ValueError);
}

// The policies by the environment; each case starts with none of the variables set.
TEST(ConsoleEscapePolicy, FollowsTheConsoleConventionsForEachStream) {
    using brix::os::StandardStream;
    // The values these variables had before the test are saved here and put back at its end.
    const char* const variables[] = {"NO_COLOR", "CLICOLOR_FORCE", "QV_STDOUT_IS_TERMINAL",
                                     "QV_STDOUT_WIDTH", "TERM"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // The real state of the two streams is the expected result whenever no variable decides it.
    const bool stderr_is_terminal = brix::term::is_terminal("stderr");
    const bool stdout_is_terminal = brix::term::is_terminal("stdout");
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        bool stdout_styles;
        bool stderr_styles;
        bool cursor_control = true;
    };
    // QV_STDOUT_IS_TERMINAL affects only stdout, and a bad value like "maybe" falls back to the
    // real state here instead of failing. CLICOLOR_FORCE "1" forces styles on both streams, while
    // "0" or "" does not. A non-empty NO_COLOR turns styles off everywhere, even when forced; an
    // empty one is ignored. TERM=dumb turns off cursor control but leaves styles on.
    const Case cases[] = {
        {{}, stdout_is_terminal, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "1"}}, true, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "no"}}, false, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "maybe"}}, stdout_is_terminal, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "0"}, {"CLICOLOR_FORCE", "1"}}, true, true},
        {{{"QV_STDOUT_IS_TERMINAL", "0"}, {"CLICOLOR_FORCE", "0"}}, false, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "0"}, {"CLICOLOR_FORCE", ""}}, false, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "1"}, {"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}},
         false,
         false},
        {{{"QV_STDOUT_IS_TERMINAL", "1"}, {"NO_COLOR", ""}}, true, stderr_is_terminal},
        {{{"QV_STDOUT_IS_TERMINAL", "1"}, {"TERM", "dumb"}}, true, stderr_is_terminal, false},
        {{{"QV_STDOUT_IS_TERMINAL", "1"}, {"TERM", "xterm"}}, true, stderr_is_terminal, true},
    };
    for (const Case& c : cases) {
        // Every variable is unset before each case, so only that case's settings count.
        for (const char* name : variables) valdex::testing::unset_env(name);
        std::string shown;
        for (const auto& [name, value] : c.env) {
            valdex::testing::set_env(name, value);
            shown += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(console_escape_policy(StandardStream::Output),
                  (brix::os::EscapePolicy{c.stdout_styles, c.cursor_control}));
        EXPECT_EQ(console_escape_policy(StandardStream::Error),
                  (brix::os::EscapePolicy{c.stderr_styles, c.cursor_control}));
    }
    // Each saved value is put back, and a variable that had no value is unset again.
    for (const auto& [name, value] : saved) {
        if (value)
            valdex::testing::set_env(name, *value);
        else
            valdex::testing::unset_env(name);
    }
}

}  // namespace
}  // namespace qv
