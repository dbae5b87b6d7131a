// The console module where terminals interpret the control sequences
// themselves and there is no console API.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "brix/term/console.h"

namespace brix::term {
namespace {

TEST(StandardStreams, IsTerminalFollowsTheDescriptor) {
    EXPECT_EQ(is_terminal("stdin"), ::isatty(0) == 1);
    EXPECT_EQ(is_terminal("stdout"), ::isatty(1) == 1);
    EXPECT_EQ(is_terminal("stderr"), ::isatty(2) == 1);
}

TEST(ConsoleModes, WithoutConsoleApiReadingFailsAndChangingDoesNothing) {
    try {
        get_console_mode("stdout");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::not_supported);
        EXPECT_NE(std::string(e.what()).find("no console API"), std::string::npos);
    }
    EXPECT_NO_THROW(set_console_mode("stdout", 7));
    EXPECT_NO_THROW(update_console_mode("stderr", 4, 4));
    EXPECT_NO_THROW(init());
}

}  // namespace
}  // namespace brix::term
