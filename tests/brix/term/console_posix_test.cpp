// The console module where terminals interpret the control sequences
// themselves and there is no console API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "brix/term/console.h"
#include "support/expect_throw.h"

namespace brix::term {
namespace {

using ::testing::HasSubstr;

// is_terminal maps stdin, stdout and stderr to descriptors 0, 1 and 2, and must agree with isatty
// on each, however the test run redirects them.
TEST(StandardStreams, IsTerminalFollowsTheDescriptor) {
    EXPECT_EQ(is_terminal("stdin"), ::isatty(0) == 1);
    EXPECT_EQ(is_terminal("stdout"), ::isatty(1) == 1);
    EXPECT_EQ(is_terminal("stderr"), ::isatty(2) == 1);
}

// With no console API, reading a mode throws system_error with errc::not_supported. Setting a
// mode, updating one and init all return quietly, whatever mode values they are given.
TEST(ConsoleModes, WithoutConsoleApiReadingFailsAndChangingDoesNothing) {
    EXPECT_THROW_THAT(get_console_mode("stdout"), std::system_error,
                      [&](const std::system_error& e) {
                          EXPECT_EQ(e.code(), std::errc::not_supported);
                          EXPECT_THAT(e.what(), HasSubstr("no console API"));
                      });
    EXPECT_NO_THROW(set_console_mode("stdout", 7));
    EXPECT_NO_THROW(update_console_mode("stderr", 4, 4));
    EXPECT_NO_THROW(init());
}

}  // namespace
}  // namespace brix::term
