/*
 * Tests ProgressCtx, a scoped progress display showing a caption, a bar, a percentage and the time
 * still to go. On a terminal it hides the cursor, redraws in place no more than ten times a
 * second, and on leaving draws its last state and shows the cursor again. When leaving it either
 * keeps the line or erases it, if transient. Off a terminal only a kept display's final line is
 * printed. ProgressTest captures output and feeds the display a clock the test moves by hand. It
 * pretends, through environment variables, that standard output is or is not a 60-column terminal,
 * and undoes all of this in TearDown.
 */
#include "qv/progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "brix/errors/user_error.h"
#include "brix/os/standard_streams.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/colored.h"
#include "brix/text/strip_ansi.h"
#include "qv/echo_indent.h"
#include "qv/output.h"
#include "qv/terminal.h"
#include "support/env.h"
#include "support/expect_throw.h"

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Cursor hide and show sequences that bracket a display on a console with cursor control.
constexpr std::string_view HIDE = "\x1b[?25l";
constexpr std::string_view SHOW = "\x1b[?25h";

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// After escapes are stripped, each byte that is not a UTF-8 continuation byte starts a character,
// so each character counts once.
int visible_width(std::string_view text) {
    int width = 0;
    for (char c : brix::text::strip_ansi(text))
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

// Captures standard output, runs on a clock the test moves, and pretends
// that standard output is (or is not) a terminal 60 columns wide.
class ProgressTest : public ::testing::Test {
  protected:
    // Run modes are reset first, so quiet mode left by another test cannot silence the display.
    void SetUp() override {
        brix::reset_debug_ctx_for_tests();
        set_output_for_tests(&out);
        set_error_output_for_tests(&err);
    }
    void TearDown() override {
        set_output_for_tests(nullptr);
        set_error_output_for_tests(nullptr);
        valdex::testing::unset_env("QV_STDOUT_IS_TERMINAL");
        valdex::testing::unset_env("QV_STDOUT_WIDTH");
        reset_terminal_override_for_tests();
        brix::reset_debug_ctx_for_tests();
        echo_indent.set_on(true);
        // The environment overrides, the terminal state derived from them, the run modes,
        // indentation and the escape policy are all put back.
        brix::os::set_escape_policy(brix::os::StandardStream::Output, {});
    }

    // Also gives standard output the escape policy a program decides for that console.
    void pretend_terminal(bool terminal) {
        valdex::testing::set_env("QV_STDOUT_IS_TERMINAL", terminal ? "1" : "0");
        valdex::testing::set_env("QV_STDOUT_WIDTH", "60");
        // Makes the variables just set take effect for the terminal checks.
        reset_terminal_override_for_tests();
        // Styles are allowed only on a pretended terminal, so the expected text off a terminal
        // carries no colour escapes.
        brix::os::set_escape_policy(brix::os::StandardStream::Output, {.styles = terminal});
    }
    ProgressOptions options(std::optional<bool> transient = std::nullopt) {
        // The display reads time only through get_time, so moving clock is what moves its time.
        return {.transient = transient, .get_time = [this] { return clock; }};
    }
    // What was written since the last call.
    std::string take() {
        std::string text = out.str();
        // Clearing the stream lets each check see only new output.
        out.str("");
        return text;
    }

    std::ostringstream out;
    std::ostringstream err;
    // Seconds, moved forward by hand between advances.
    double clock = 100.0;
};

TEST_F(ProgressTest, OnATerminalRedrawsInPlaceAtMostTenTimesASecond) {
    pretend_terminal(true);
    {
        // false keeps the line after the scope instead of erasing it.
        ProgressCtx progress("Decompressing...", 100, options(false));
        std::string first = take();
        // The first draw comes at construction: cursor hidden, carriage return, caption, and an
        // erase to the end of the line.
        EXPECT_THAT(first, StartsWith(std::string(HIDE) + "\rDecompressing... "));
        EXPECT_THAT(first, EndsWith("\x1b[0K"));
        // With no work done, the time to go is unknown and shown as dashes.
        EXPECT_THAT(brix::text::strip_ansi(first), HasSubstr("  0% -:--:--"));

        clock += 0.05;
        // advance() returns a function that takes the amount of work done.
        progress.advance()(10);
        // Only 0.05 s have passed since the last draw, less than a tenth of a second, so nothing
        // is written.
        EXPECT_EQ(take(), "") << "redrawn before its time";

        clock += 0.05;
        progress.advance()(15);
        std::string second = take();
        EXPECT_THAT(second, StartsWith("\rDecompressing... "));
        // 25 of 100 in 0.1 s: 0.3 s to go, shown rounded up.
        EXPECT_THAT(brix::text::strip_ansi(second), HasSubstr(" 25% 0:00:01"));

        clock += 2.9;
        // Reaching 100 of 100 after 3 s in all. Leaving the scope then draws the final line, ends
        // it and shows the cursor.
        progress.advance()(75);
    }
    std::string last = take();
    EXPECT_THAT(last, StartsWith("\rDecompressing... "));
    EXPECT_THAT(last, EndsWith("\x1b[0K\n" + std::string(SHOW)));
    EXPECT_THAT(brix::text::strip_ansi(last), HasSubstr("100% 0:00:03"));
}

TEST_F(ProgressTest, AnAdvanceThatCompletesTheTaskDrawsAtOnce) {
    pretend_terminal(true);
    ProgressCtx progress("Decompressing...", 10, options(false));
    take();
    clock += 0.01;
    // 9 of 10 after 0.01 s is held back, but the advance that reaches 10 is drawn right away. A
    // further advance past the total is held back again.
    progress.advance()(9);
    EXPECT_EQ(take(), "") << "redrawn before its time";
    clock += 0.01;
    progress.advance()(1);
    EXPECT_THAT(brix::text::strip_ansi(take()), HasSubstr("100%"));
    clock += 0.01;
    progress.advance()(1);
    EXPECT_EQ(take(), "") << "only the advance that completes it is drawn at once";
}

// A console of the test's own: what it is sent, 40 columns, no colours.
struct TestConsole {
    std::mutex mutex;
    std::string written;

    // Writes take the mutex, since automatic refresh draws from another thread while the test
    // reads text().
    ProgressConsole console(bool cursor_control) {
        return {.write =
                    [this](std::string_view chunk) {
                        std::lock_guard lock(mutex);
                        written += chunk;
                    },
                .cursor_control = cursor_control,
                .styles = false,
                .columns = [] { return 40; }};
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return written;
    }
};

TEST_F(ProgressTest, DrawsOnTheConsoleItIsGivenWithThatConsolesWidthAndStyles) {
    pretend_terminal(true);
    TestConsole console;
    {
        ProgressOptions given = options(false);
        given.console = console.console(true);
        ProgressCtx progress("Checking", 4, given);
        clock += 1;
        progress.advance()(2);
    }
    EXPECT_EQ(take(), "") << "standard output is left alone";
    const std::string written = console.text();
    EXPECT_THAT(written, StartsWith(std::string(HIDE) + "\rChecking "));
    // 2 of 4 fills half of the bar's width.
    EXPECT_THAT(written, HasSubstr(" ━━━━━━━╸───────  50% "))
        << "without colour the background has its own shape";
    EXPECT_THAT(brix::text::strip_ansi(written), Not(HasSubstr("\x1b"))) << "no colour";
    // The last draw, from its final carriage return. Its visible part before the first escape is
    // 39 columns, one less than the console's 40.
    const std::string last = written.substr(written.rfind('\r') + 1);
    EXPECT_EQ(visible_width(last.substr(0, last.find('\x1b'))), 39) << last;
}

TEST_F(ProgressTest, AutomaticRefreshRedrawsWhileNoAdvanceComes) {
    TestConsole console;
    ProgressOptions given = options(false);
    given.console = console.console(true);
    given.auto_refresh = true;
    // At 200 redraws a second, three redraws come quickly; the 30 s deadline below keeps a stalled
    // refresh from hanging the test.
    given.refresh_per_second = 200;
    {
        ProgressCtx progress("Waiting", 4, given);
        const auto redraws = [&] {
            const std::string text = console.text();
            // Every redraw starts with a carriage return.
            return std::count(text.begin(), text.end(), '\r');
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (redraws() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(redraws(), 3) << console.text();
    }
    EXPECT_THAT(console.text(), EndsWith("\x1b[0K\n" + std::string(SHOW)));
}

TEST_F(ProgressTest, TransientDisplayIsErasedAndCursorShownAgain) {
    pretend_terminal(true);
    {
        // Without options, the display erases itself on leaving, like a transient one.
        ProgressCtx progress("Getting file info...", 3);
        progress.advance()(3);
        take();
    }
    // The erase, then showing the cursor, is all that is written on leaving.
    EXPECT_EQ(take(), "\r\x1b[2K" + std::string(SHOW));
}

TEST_F(ProgressTest, ErrorInsideTheScopeStopsTheDisplayAndPassesOn) {
    pretend_terminal(true);
    EXPECT_THROW(
        {
            ProgressCtx progress("Decompressing...", 10, options());
            progress.advance()(1);
            throw std::runtime_error("disk full");
        },
        std::runtime_error);
    std::string written = take();
    // The cursor is hidden at the start and shown again while the exception leaves the scope.
    EXPECT_THAT(written, StartsWith(HIDE));
    EXPECT_THAT(written, EndsWith(SHOW));
}

TEST_F(ProgressTest, LinesFitTheTerminalWhateverTheCaption) {
    pretend_terminal(true);
    for (const std::string& caption : {std::string("x"), std::string(100, 'c')}) {
        {
            ProgressCtx progress(caption, 10, options(false));
            clock += 1;
            progress.advance()(5);
        }
        std::string written = take();
        std::size_t draws = 0;
        // Each draw runs from its carriage return to the next carriage return or line end. With a
        // 100-character caption, every draw must still fit within 59 visible columns.
        for (std::size_t start = written.find('\r'); start != std::string::npos;
             start = written.find('\r', start + 1)) {
            std::size_t end = written.find_first_of("\r\n", start + 1);
            EXPECT_LE(visible_width(written.substr(start + 1, end - start - 1)), 59) << caption;
            ++draws;
        }
        // The draw at construction, the draw for 5 of 10 after 1 s, and the final draw on leaving.
        EXPECT_EQ(draws, 3u);
    }
}

TEST_F(ProgressTest, BarWidthCanBeFixed) {
    pretend_terminal(false);
    {
        ProgressOptions fixed = options(false);
        // Four columns at 4 of 8 give two full bar pieces and two empty ones.
        fixed.width = 4;
        ProgressCtx progress("Half", 8, fixed);
        progress.advance()(4);
    }
    EXPECT_THAT(take(), StartsWith("Half ⠋ ━━── "));
}

TEST_F(ProgressTest, OffATerminalOnlyTheFinalStateOfAKeptDisplayIsPrinted) {
    struct Case {
        std::optional<bool> transient;
        std::string expected;
    };
    pretend_terminal(false);
    // With the 60 columns from the environment, the bar is max(10, 60 - 1 - 4 - 16) = 39 pieces.
    const Case cases[] = {
        {std::nullopt, ""},
        {true, ""},
        // The bar takes what the other columns leave of a line one column
        // narrower than the terminal (off a terminal: the width that the
        // environment gives), but at least 10 columns.
        {false, "Done   " + repeated("━", std::max(10, stdout_columns() - 1 - 4 - 16)) +
                    " 100% 0:00:02\n"},
    };
    for (const Case& c : cases) {
        {
            // Four advances of 1, every 0.5 s, reach the total at 2 s, shown as 0:00:02 on the
            // kept line.
            ProgressCtx progress("Done", 4, options(c.transient));
            for (int i = 0; i < 4; ++i) {
                clock += 0.5;
                progress.advance()(1);
            }
        }
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(ProgressTest, CaptionTakesTheEchoIndentationEvenWhenIndentationIsOff) {
    pretend_terminal(false);
    echo_indent.set_on(false);
    {
        EchoIndentScope one;
        EchoIndentScope two;
        ProgressCtx progress("Decompressing...", 1, options(false));
        progress.advance()(1);
    }
    // Two levels put eight blanks before the caption, unlike echo, which prints no prefix while
    // indentation is off.
    EXPECT_THAT(take(), StartsWith("        Decompressing...   ━"));
}

TEST_F(ProgressTest, MoreWorkThanTheTotalShowsAFullBar) {
    pretend_terminal(false);
    {
        ProgressCtx progress("Over", 10, options(false));
        // 25 of 10 shows as 100%, with no empty part left in the bar.
        progress.advance()(25);
    }
    std::string written = take();
    EXPECT_THAT(written, HasSubstr("100%"));
    EXPECT_THAT(written, Not(HasSubstr("─")));
}

TEST_F(ProgressTest, QuietModeDrawsNothing) {
    brix::debug_ctx.set_quiet(true);
    for (bool terminal : {true, false}) {
        pretend_terminal(terminal);
        {
            ProgressCtx progress("Decompressing...", 10, options(false));
            progress.advance()(5);
            // Whatever is advanced, quiet mode writes nothing on either path.
            progress.advance()(-3);
        }
        EXPECT_EQ(take(), "");
    }
}

TEST_F(ProgressTest, AdvancingAfterTheScopeEndedDoesNothing) {
    pretend_terminal(true);
    AdvanceProgressFunction kept;
    {
        ProgressCtx progress("Decompressing...", 10, options());
        // The advance function outlives its ProgressCtx, and calling it afterwards writes nothing.
        kept = progress.advance();
    }
    take();
    clock += 5;
    kept(5);
    EXPECT_EQ(take(), "");
}

// A bad override is the same user error whether or not the terminal can move
// its cursor, and whether or not the display is kept: it comes when the
// display opens, before anything is drawn, and is never lost on the way out.
TEST_F(ProgressTest, BadTerminalOverrideFailsBeforeAnythingIsDrawn) {
    struct Case {
        const char* is_terminal;
        const char* width;
        const char* term;
        const char* message;
    };
    // TERM=dumb is a terminal that cannot move its cursor, and a bad width fails the same way
    // there. A width of 0 is refused as not positive.
    const Case cases[] = {
        {"maybe", "60", "xterm", "Bad value of QV_STDOUT_IS_TERMINAL environment variable"},
        {"1", "abc", "xterm",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer but got 'abc'."},
        {"1", "abc", "dumb",
         "Bad value of QV_STDOUT_WIDTH environment variable: expected integer but got 'abc'."},
        {"1", "0", "dumb", "expected positive integer but got '0'."},
    };
    // TERM is saved so that it can be put back after the cases change it.
    const char* term = std::getenv("TERM");
    const std::string saved_term = term ? term : "";
    for (const Case& c : cases) {
        for (const bool transient : {false, true}) {
            SCOPED_TRACE(std::string(c.is_terminal) + " " + c.width + " TERM=" + c.term +
                         (transient ? " transient" : " kept"));
            valdex::testing::set_env("QV_STDOUT_IS_TERMINAL", c.is_terminal);
            valdex::testing::set_env("QV_STDOUT_WIDTH", c.width);
            valdex::testing::set_env("TERM", c.term);
            reset_terminal_override_for_tests();
            // The constructor throws the user error before anything, not even the cursor hide, is
            // written.
            EXPECT_THROW_THAT(ProgressCtx("Decompressing...", 10, options(transient)),
                              brix::UserError, HasSubstr(c.message));
            EXPECT_EQ(take(), "");
        }
    }
    if (term)
        valdex::testing::set_env("TERM", saved_term);
    else
        valdex::testing::unset_env("TERM");
}

}  // namespace
}  // namespace qv
