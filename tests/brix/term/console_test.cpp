/*
 * Checks the parts of the console module that behave the same on every platform: erase sequences
 * built from EraseFlags, the numeric stream mode built from named flags, the masked update of a
 * mode value, the lookup of standard stream names, and the fallbacks for terminal size. The erase
 * and mode functions depend only on their arguments, so their results are compared with fixed
 * values. The size test changes COLUMNS and LINES, and it relies on its fixture to skip on a
 * terminal and to unset both variables afterwards.
 */
#include "brix/term/console.h"

#include <gtest/gtest.h>

#include <string>

#include "brix/errors/error.h"
#include "support/env.h"
#include "support/expect_throw.h"

namespace brix::term {
namespace {

TEST(EraseSequences, OneFlagGivesItsMode) {
    EXPECT_EQ(erase_in_line({.from_current_position = true}), "\x1b[0K");
    EXPECT_EQ(erase_in_line({.to_current_position = true}), "\x1b[1K");
    EXPECT_EQ(erase_in_line({.entire = true}), "\x1b[2K");
    EXPECT_EQ(erase_in_display({.from_current_position = true}), "\x1b[0J");
    EXPECT_EQ(erase_in_display({.to_current_position = true}), "\x1b[1J");
    EXPECT_EQ(erase_in_display({.entire = true}), "\x1b[2J");
}

// Runs the line variant or the display variant and returns the ValueError message, or "no error"
// when nothing is thrown; any other exception type reaches the test unchanged.
std::string erase_error(EraseFlags flags, bool display) {
    try {
        display ? erase_in_display(flags) : erase_in_line(flags);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "no error";
}

// Both variants are checked with each case, so they must share one message. Two set flags are
// joined with "and", three are joined with commas, and an empty set leaves the list empty. The
// second EraseFlags member, to_current_position, appears in the message as from_beginning.
TEST(EraseSequences, NotExactlyOneFlagIsAValueError) {
    const std::string prefix =
        "Expected exactly one of from_current_position, from_beginning or entire to be True but "
        "got ";
    const struct {
        EraseFlags flags;
        std::string got;
    } cases[] = {
        {{}, ""},
        {{.from_current_position = true, .entire = true}, "from_current_position and entire"},
        {{.from_current_position = true, .to_current_position = true},
         "from_current_position and from_beginning"},
        {{true, true, true}, "from_current_position, from_beginning and entire"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(erase_error(c.flags, false), prefix + c.got);
        EXPECT_EQ(erase_error(c.flags, true), prefix + c.got);
    }
}

// The cases show that each flag owns one bit and that the defaults set all four. Clearing
// processed output drops 1 (15 to 14). Clearing wrap drops 2 (13). Setting newline auto return
// drops 8 (7). Clearing virtual terminal processing as well then drops 4 (7 to 3).
TEST(ConsoleStreamMode, DefaultsGiveFifteenAndFlagsMapToBits) {
    EXPECT_EQ(console_stream_mode({}), 15u);
    EXPECT_EQ(console_stream_mode({.wrap_at_eol = false}), 13u);
    EXPECT_EQ(console_stream_mode({.enable_processed_output = false}), 14u);
    EXPECT_EQ(console_stream_mode({.newline_auto_return = true}), 7u);
    EXPECT_EQ(console_stream_mode(
                  {.newline_auto_return = true, .enable_virtual_terminal_processing = false}),
              3u);
}

// newline_auto_return defaults to false, so turning off virtual terminal processing alone breaks
// the rule; set_console_stream_mode raises the same error type.
TEST(ConsoleStreamMode, NoAutoReturnWithoutVirtualTerminalIsAnAssertion) {
    EXPECT_THROW_THAT(console_stream_mode({.enable_virtual_terminal_processing = false}),
                      AssertionError,
                      "newline_auto_return == False requires enable_virtual_terminal_processing "
                      "== True");
    EXPECT_THROW(set_console_stream_mode("stdout", {.enable_virtual_terminal_processing = false}),
                 AssertionError);
}

// The result is mode with its masked bits replaced by those of flags, or nullopt when that equals
// mode. For example, (3, 4, 4) gives 3 | 4 = 7 and (15, 0, 4) clears bit 4 to give 11. A zero mask
// can never change anything.
TEST(UpdatedConsoleMode, ChangesOnlyMaskedBitsAndNothingWhenTheyMatch) {
    // Virtual-terminal processing already on: nothing to change (nor to restore).
    EXPECT_EQ(updated_console_mode(7, 4, 4), std::nullopt);
    EXPECT_EQ(updated_console_mode(3, 4, 4), 7u);
    EXPECT_EQ(updated_console_mode(15, 0, 4), 11u);
    // Bits of `flags` outside the mask are ignored.
    EXPECT_EQ(updated_console_mode(1, 6, 4), 5u);
    EXPECT_EQ(updated_console_mode(1, 6, 0), std::nullopt);
}

TEST(StandardStreams, UnknownNameIsAValueErrorNamingIt) {
    EXPECT_THROW_THAT(is_terminal("stdlog"), ValueError,
                      "unknown standard stream 'stdlog': expected stdout, stderr or stdin");
}

// Runs with the standard streams redirected away from any terminal, so that
// the environment fallbacks are reached.
class TerminalSizeWithoutTerminal : public ::testing::Test {
  protected:
    // The environment fallbacks are reached only without a terminal, so an interactive run skips
    // this test instead of failing it.
    void SetUp() override {
        if (is_terminal("stdout") || is_terminal("stderr"))
            GTEST_SKIP() << "a terminal is attached";
    }
    // Unsetting both variables keeps the values the test body sets from reaching later tests.
    void TearDown() override {
        valdex::testing::unset_env("COLUMNS");
        valdex::testing::unset_env("LINES");
    }
};

TEST_F(TerminalSizeWithoutTerminal, UsesEnvironmentThenDefaults) {
    valdex::testing::unset_env("COLUMNS");
    valdex::testing::unset_env("LINES");
    EXPECT_EQ(width(), 80);
    EXPECT_EQ(height(), 24);
    valdex::testing::set_env("COLUMNS", "132");
    valdex::testing::set_env("LINES", "50");
    EXPECT_EQ(width(), 132);
    EXPECT_EQ(height(), 50);
    // Empty, non-numeric, zero, negative and partly numeric values are all rejected and fall back
    // to the default of 80.
    for (const char* bad : {"", "abc", "0", "-5", "12x"}) {
        valdex::testing::set_env("COLUMNS", bad);
        EXPECT_EQ(width(), 80) << "COLUMNS=" << bad;
    }
}

}  // namespace
}  // namespace brix::term
