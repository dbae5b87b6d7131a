/*
 * Tests the environment change helpers. env_diff keeps each name whose value was added, changed or
 * removed, with a removed name mapped to an empty value. new_env_var_value_using_old writes the
 * old value as a %NAME% reference when it is a whole ;-separated part at either end of the new
 * value. echo_env_changes prints, and log_env_changes logs, one set line per change, with
 * confidential values masked. EnvEchoTest builds on ConsoleTest, so echoed text can be read back
 * from the captured standard output.
 */
#include "qv/env_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "brix/text/colored.h"
#include "qv/console_fixture.h"

namespace qv {
namespace {

using brix::text::green;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(EnvDiffTest, AddedChangedAndRemovedInNameOrder) {
    const EnvMap old_env = {{"A", "1"}, {"B", ""}, {"C", "x"}, {"E", "same"}};
    const EnvMap new_env = {{"A", "2"}, {"B", "y"}, {"D", "z"}, {"E", "same"}};
    // A goes from 1 to 2, B from empty to y, C is removed and so shows as empty, D is added, and E
    // is unchanged and drops out.
    const EnvMap diff = env_diff(old_env, new_env);
    EXPECT_EQ(std::vector(diff.begin(), diff.end()),
              (std::vector<EnvMap::value_type>{{"A", "2"}, {"B", "y"}, {"C", ""}, {"D", "z"}}));
    // Names sort by character code: upper case before lower case.
    const EnvMap mixed = env_diff({}, {{"b", "1"}, {"B", "1"}, {"_", "1"}});
    EXPECT_EQ(mixed.begin()->first, "B");
    EXPECT_EQ(std::prev(mixed.end())->first, "b");
}

TEST(EnvDiffTest, ConfidentialValuesCompareByTheirRealText) {
    const brix::Value secret = brix::Value::confidential("s1");
    // The hidden text of the confidential value equals the old plain value, so nothing changed.
    // Against a different old value, the diff keeps the confidential value itself.
    EXPECT_TRUE(env_diff({{"T", "s1"}}, {{"T", secret}}).empty());
    EXPECT_EQ(env_diff({{"T", "s0"}}, {{"T", secret}}), (EnvMap{{"T", secret}}));
}

TEST(NewEnvVarValueUsingOldTest, WritesTheOldPartAsAReference) {
    struct Case {
        std::optional<std::string> old_value;
        std::string new_value;
        std::string expected;
    };
    // Only a whole part at the start or end becomes %PATH%: C:\ab does not contain C:\a as a part,
    // and a value equal to the old one stays literal.
    const Case cases[] = {
        {"C:\\a", "C:\\a;C:\\b", "%PATH%;C:\\b"},
        {"C:\\a", "C:\\b;C:\\a", "C:\\b;%PATH%"},
        {"C:\\a", "C:\\a", "C:\\a"},
        {"C:\\a", "C:\\ab", "C:\\ab"},
        {"C:\\a", "C:\\b", "C:\\b"},
        {"C:\\a", "", ""},
        // No old value: nothing for a reference to stand for, even when the
        // new value ends with a separator.
        {std::nullopt, "C:\\b;", "C:\\b;"},
        {"", "C:\\b;", "C:\\b;"},
        {"", ";x", ";x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(new_env_var_value_using_old("PATH", c.old_value, c.new_value), c.expected)
            << c.old_value.value_or("<absent>") << " -> " << c.new_value;
    }
}

class EnvEchoTest : public testing::ConsoleTest {
  protected:
    std::vector<std::string> echoed(const EnvMap& old_env, const EnvMap& new_env,
                                    const std::set<std::string>& hide_env = {}) {
        // out() holds everything printed in the test, so only the text added by this call is
        // split.
        const std::size_t before = out().size();
        // echo_env_changes takes the new environment first, then the old one.
        echo_env_changes(new_env, old_env, hide_env);
        std::vector<std::string> lines;
        std::string text = out().substr(before);
        // Yields each line without its line end; empty output gives no lines.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
};

TEST_F(EnvEchoTest, SetLines) {
    struct Case {
        std::string name;
        EnvMap old_env;
        EnvMap new_env;
        std::vector<std::string> lines;
    };
    // A removed variable is set to nothing. A blank in the value puts quotes around the styled
    // assignment, but not around set. The confidential value is masked whole, even though its
    // hidden text starts with the old value and a separator, so no %TOKEN% reference is made.
    const Case cases[] = {
        {"appended to PATH",
         {{"PATH", "C:\\a"}},
         {{"PATH", "C:\\a;C:\\b"}},
         {green("set") + " " + green("PATH=%PATH%;C:\\b")}},
        {"prepended to PATH",
         {{"PATH", "C:\\a"}},
         {{"PATH", "C:\\b;C:\\a"}},
         {green("set") + " " + green("PATH=C:\\b;%PATH%")}},
        {"removed variable", {{"GONE", "1"}}, {}, {green("set") + " " + green("GONE=")}},
        {"blank in the value quotes the assignment",
         {},
         {{"TITLE", "a b"}},
         {green("set") + " \"" + green("TITLE=a b") + "\""}},
        {"confidential value masked whole",
         {{"TOKEN", "old"}},
         {{"TOKEN", brix::Value::confidential("old;new")}},
         {green("set") + " " + green("TOKEN=********")}},
        {"nothing changed", {{"A", "1"}}, {{"A", "1"}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(echoed(c.old_env, c.new_env), c.lines) << c.name;
    // The word "new" appears only in the hidden text, so this shows the confidential text never
    // reached the output.
    EXPECT_THAT(out(), Not(HasSubstr("new")));

    // Names in hide_env are left out of the echoed lines.
    EXPECT_EQ(echoed({}, {{"SHOWN", "1"}, {"HIDDEN", "2"}}, {"HIDDEN"}),
              std::vector<std::string>{green("set") + " " + green("SHOWN=1")});
}

TEST_F(EnvEchoTest, ComparesWithTheProcessEnvironmentByDefault) {
    ::setenv("QV_ENV_ECHO_TEST", "C:\\a", 1);
    // process_environment reads the live environment, so the variable just set is in it.
    EnvMap new_env = process_environment();
    ASSERT_EQ(new_env.at("QV_ENV_ECHO_TEST"), brix::Value("C:\\a"));
    new_env["QV_ENV_ECHO_TEST"] = "C:\\a;C:\\b";
    // With no old environment given, the process environment serves as the old one, so the added
    // part is written as a reference to the variable.
    echo_env_changes(new_env);
    ::unsetenv("QV_ENV_ECHO_TEST");
    EXPECT_EQ(out(),
              green("set") + " " + green("QV_ENV_ECHO_TEST=%QV_ENV_ECHO_TEST%;C:\\b") + "\n");

    const std::string before = out();
    // No new environment means nothing is printed.
    echo_env_changes(std::nullopt);
    EXPECT_EQ(out(), before);
}

TEST(LogEnvChangesTest, OneCallWithAllChangesOrNone) {
    std::vector<std::pair<std::string, brix::List>> calls;
    const LogFunction log = [&](std::string_view format, const brix::List& args) {
        calls.emplace_back(std::string(format), args);
    };
    // Neither an unchanged environment nor a missing new one leads to a call.
    log_env_changes(log, EnvMap{{"A", "1"}}, EnvMap{{"A", "1"}});
    log_env_changes(log, std::nullopt, EnvMap{{"A", "1"}});
    EXPECT_TRUE(calls.empty());

    // Without an old environment, every variable counts as changed and is written plainly. SKIP is
    // hidden and PW is masked, all in one call whose lines are indented four blanks and joined by
    // line ends.
    log_env_changes(
        log,
        EnvMap{{"PATH", "C:\\a;C:\\b"}, {"PW", brix::Value::confidential("pw")}, {"SKIP", "1"}},
        std::nullopt, {"SKIP"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "Changing environment variables:\n%s");
    // Without an old environment nothing is written as a reference.
    EXPECT_EQ(calls[0].second, brix::List{"    set PATH=C:\\a;C:\\b\n    set PW=********"});
}

}  // namespace
}  // namespace qv
