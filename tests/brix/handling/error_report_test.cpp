/*
 * Checks how get_err_msg_log_msg_and_code and classify_error turn a stored exception into the text
 * shown to the user, the text logged and the exit code. User errors, their cause chains and groups
 * give a report with exit code 1, coloured line by line and indented two more spaces for each
 * group level. User breaks give the fixed text "User break", and parsing errors keep their own
 * exit code. Unexpected errors give no report at all. Themed messages check that a theme's error
 * style is laid under their markup.
 */
#include "brix/handling/error_report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "brix/errors/error.h"
#include "brix/errors/parsing_error.h"
#include "brix/errors/user_error.h"

namespace brix::handling {
namespace {

// Stores `error` as an exception_ptr, so that errors of different types can share one case array
// and be nested as causes.
template <typename E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

// Wraps text in the colour escape sequence the reports use for errors, with the reset after it;
// each coloured line of an expected report is built with it.
std::string red(const std::string& text) {
    return "\x1b[31;1m" + text + "\x1b[0m";
}

// Puts a newline between parts and none at the end. An empty list gives an empty string, and a
// single part comes back unchanged.
std::string lines(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : "\n") + part;
    return out;
}

// Builds a UserErrorGroup without a cause. Its members may be any stored exception, whether a user
// error or not.
std::exception_ptr group(std::string message, std::vector<std::exception_ptr> members) {
    return ptr(UserErrorGroup(std::move(message), std::move(members)));
}

// Its rendering has a leading newline, an indented first line and two trailing newlines, so the
// test can check that the shown report has this outer whitespace stripped.
class MultiLineUsage : public ParsingError {
  public:
    MultiLineUsage() : ParsingError("Missing argument 'DEST_DIR'.", 2) {}
    std::string render() const override {
        return "\n  Usage: valdex extract DEST_DIR\nTry 'valdex extract -h' for help.\n\nError: " +
               message() + "\n\n";
    }
};

// Each case gives an error and one expected text, which must be both the shown message and the log
// message. A group of several numbers its members and indents them two spaces. A group of one
// shows its member at the group's own level. The header reads "(N errors)" even when N is 1. A
// multi-line message is indented on every line, with one colour span around all of it.
// WrappedAsUserError is replaced by its own chain, and StopApplication at the bottom drops every
// message above it.
TEST(ErrorReport, UserErrorChainsAndGroups) {
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string report;
    } cases[] = {
        {"cause chain, one line each at level 0", ptr(UserError("a", ptr(UserValueError("b")))),
         lines({red("a"), red("b")})},
        {"group of two: numbered members indented",
         group("g", {ptr(UserError("x", ptr(UserError("x2")))), ptr(UserError("y"))}),
         lines({red("g") + red(" (2 errors):"), red("1:"), "  " + red("x"), "  " + red("x2"),
                red("2:"), "  " + red("y")})},
        {"group of one: the member at the group's level, no number",
         group("g", {ptr(UserError("x"))}), lines({red("g") + red(" (1 errors):"), red("x")})},
        {"group nested in a group of several",
         group("outer",
               {ptr(UserError("a")), group("inner", {ptr(UserError("b")), ptr(UserError("c"))})}),
         lines({red("outer") + red(" (2 errors):"), red("1:"), "  " + red("a"), red("2:"),
                "  " + red("inner") + red(" (2 errors):"), "  " + red("1:"), "    " + red("b"),
                "  " + red("2:"), "    " + red("c")})},
        {"multi-line message: every line indented, colour around the whole",
         group("g", {ptr(UserError("x")), ptr(UserError("l1\nl2\nl3"))}),
         lines({red("g") + red(" (2 errors):"), red("1:"), "  " + red("x"), red("2:"),
                "  \x1b[31;1ml1", "  l2", "  l3\x1b[0m"})},
        {"a group is a user error whatever its members are",
         group("g", {ptr(std::runtime_error("disk full")), ptr(UserError("y"))}),
         lines({red("g") + red(" (2 errors):"), red("1:"), "  " + red("disk full"), red("2:"),
                "  " + red("y")})},
        {"group with a cause: the cause follows the members",
         ptr(UserErrorGroup("g", {ptr(UserError("x"))}, ptr(UserError("because")))),
         lines({red("g") + red(" (1 errors):"), red("x"), red("because")})},
        {"wrapped error at the bottom: its chain in place of the wrapper",
         ptr(UserError("outer",
                       ptr(WrappedAsUserError(ptr(UserError("p", ptr(std::runtime_error("q")))))))),
         lines({red("outer"), red("p"), red("q")})},
        {"StopApplication at the bottom: its message alone",
         ptr(UserError("outer", ptr(StopApplication("halt")))), red("halt")},
        {"StopApplication alone", ptr(StopApplication("stopped")), red("stopped")},
    };
    // Every case here must end with exit code 1 and be classed as User, a runtime_error inside a
    // group included.
    for (const auto& c : cases) {
        const auto report = get_err_msg_log_msg_and_code(c.error);
        ASSERT_TRUE(report.has_value()) << c.name;
        EXPECT_EQ(report->error_message, c.report) << c.name;
        EXPECT_EQ(report->log_message, c.report) << c.name;
        EXPECT_EQ(report->exit_code, 1) << c.name;
        EXPECT_EQ(classify_error(c.error), ErrorClass::User) << c.name;
    }
}

// UserBreak, Abort, or either as the deepest cause of a user error, replaces the whole chain with
// the fixed text "User break". Each of these gets exit code 1 and its own class.
TEST(ErrorReport, UserBreaksAtTheBottomOfAChain) {
    for (const auto& error :
         {ptr(UserBreak()), ptr(Abort()), ptr(UserError("x", ptr(UserBreak())))}) {
        const auto report = get_err_msg_log_msg_and_code(error);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->error_message, red("User break"));
        EXPECT_EQ(report->log_message, red("User break"));
        EXPECT_EQ(report->exit_code, 1);
        EXPECT_EQ(classify_error(error), ErrorClass::UserBreak);
    }
}

// The shown message is the rendering with its outer blank lines and indentation stripped. The log
// message is only its last line. The exit code comes from the error itself: 2 here and 4 below.
TEST(ErrorReport, ParsingErrorShownWholeLoggedByItsLastLine) {
    const auto report = get_err_msg_log_msg_and_code(ptr(MultiLineUsage()));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->error_message,
              red("Usage: valdex extract DEST_DIR\nTry 'valdex extract -h' for help.\n\nError: "
                  "Missing argument 'DEST_DIR'."));
    EXPECT_EQ(report->log_message, red("Error: Missing argument 'DEST_DIR'."));
    EXPECT_EQ(report->exit_code, 2);

    // With the default rendering the message gets the "Error: " prefix and stays on one line, so
    // the shown text and the logged text are equal.
    const auto plain = get_err_msg_log_msg_and_code(ptr(ParsingError("bad value", 4)));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->error_message, red("Error: bad value"));
    EXPECT_EQ(plain->log_message, red("Error: bad value"));
    EXPECT_EQ(plain->exit_code, 4);
}

// None of these has a report, and each is classed Unexpected. This includes a UserError whose
// deepest cause is a system_error, an ExitRequest and a thrown int.
TEST(ErrorReport, UnexpectedErrorsHaveNoReport) {
    const std::exception_ptr cases[] = {
        ptr(std::runtime_error("boom")),
        ptr(ValueError("bad data")),
        // A user error counts only when its deepest cause does.
        ptr(UserError("error reading file",
                      ptr(std::system_error(std::make_error_code(std::errc::permission_denied))))),
        ptr(ExitRequest(1)),
        ptr(42),
    };
    for (const auto& error : cases) {
        // The error's text labels a failing case; error_text must also cope with the thrown int.
        EXPECT_FALSE(get_err_msg_log_msg_and_code(error).has_value()) << error_text(error);
        EXPECT_EQ(classify_error(error), ErrorClass::Unexpected) << error_text(error);
    }
}

// WrappedAsUserError turns even a thrown int into a user error. An int has no message, so the
// report shows "unknown error".
TEST(ErrorReport, WrappedNonErrorValueShowsItsTextForm) {
    // The formatter takes anything a chain can hold, so a report never fails.
    const auto report = get_err_msg_log_msg_and_code(ptr(WrappedAsUserError(ptr(42))));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->error_message, red("unknown error"));
}

// Builds a UserError that carries a theme map; its "error" entry, when present, names the style
// laid under the message's markup.
std::exception_ptr themed(std::string message, Map theme) {
    UserError error(std::move(message));
    error.set_theme(std::move(theme));
    return ptr(std::move(error));
}

// In the first case the tagged part gets the tag's style and the theme's error colour in one
// escape sequence, and the untagged rest gets the error colour alone. A theme without an "error"
// entry styles only the markup. An unknown tag makes the whole message fall back to the default
// error colour, with its tags shown as written.
TEST(ErrorReport, ThemedMessagesRenderTheirMarkupInTheThemesErrorStyle) {
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string report;
    } cases[] = {
        {"the theme's error style under the markup", themed("[u]x[/] y", Map{{"error", "magenta"}}),
         "\x1b[4;35mx\x1b[0m\x1b[35m y\x1b[0m"},
        {"a theme without an error style: markup only", themed("[u]x[/] y", Map{{"warn", "blue"}}),
         "\x1b[4mx\x1b[0m y"},
        {"a bad tag falls back to the plain error colour",
         themed("[nosuchstyle]x[/]", Map{{"error", "magenta"}}), red("[nosuchstyle]x[/]")},
    };
    // Only the shown message is compared here; log message and exit code are checked in the tests
    // above.
    for (const auto& c : cases) {
        const auto report = get_err_msg_log_msg_and_code(c.error);
        ASSERT_TRUE(report.has_value()) << c.name;
        EXPECT_EQ(report->error_message, c.report) << c.name;
    }
}

}  // namespace
}  // namespace brix::handling
