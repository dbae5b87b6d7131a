/*
 * Tests echo, which joins values with a separator, splits the text into lines, puts this thread's
 * echo indentation before each new line and styles each line on its own. It hands the lines as
 * chunks to an EchoState. The file also tests EchoState's refusal of an embedded line end, and
 * EchoIndent's per-thread level, its scopes and its indent string shared by all threads. EchoTest
 * routes echo through a state of its own that records every chunk. After each test it resets the
 * run modes and switches indentation back on.
 */
#include "qv/echo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "brix/errors/error.h"
#include "brix/runmode/debug_ctx.h"
#include "qv/echo_indent.h"
#include "qv/output.h"

namespace qv {
namespace {

using ::testing::ElementsAre;

// Brackets each styled piece, so the tests can see where styling starts and ends on every line.
std::string angle(std::string_view text) {
    return "<" + std::string(text) + ">";
}

// Echo through a state of its own that records each chunk, so that the line
// state of one test never leaks into the next.
class EchoTest : public ::testing::Test {
  protected:
    void SetUp() override { brix::reset_debug_ctx_for_tests(); }
    void TearDown() override {
        brix::reset_debug_ctx_for_tests();
        echo_indent.set_on(true);
    }

    // `base` printing through the test's state.
    EchoOptions through_state(EchoOptions base = {}) {
        // Captures this, so the returned options are only usable while the fixture lives.
        base.get_echo_state = [this]() -> EchoState& { return state; };
        return base;
    }
    // The same, styled with angle brackets unless a style is given.
    EchoOptions options(EchoOptions base = {}) {
        // Only an unset style is replaced: a style given explicitly, even an empty Style(), is
        // kept, as SeparatorEndAndNoStyle relies on.
        if (!base.style) base.style = Style(angle);
        return through_state(base);
    }

    std::vector<std::string> chunks;
    // The first callable gives the prefix for a new line: the indent string while indentation is
    // on, else nothing. The second records each chunk.
    EchoState state{[] { return echo_indent ? echo_indent.str() : std::string(); },
                    [this](std::string_view chunk) { chunks.emplace_back(chunk); }};
};

struct Call {
    std::vector<brix::Value> values;
    std::string end = "\n";
};

struct EchoCase {
    std::string name;
    int level;
    std::vector<Call> calls;
    std::vector<std::string> chunks;
};

TEST_F(EchoTest, PrefixesEveryNewLineAndStylesEachLineOnItsOwn) {
    // At level 2, with the four-blank indent string, the prefix is eight blanks. The style wraps
    // the prefix and the text but leaves out the line end. A continued line gets no second prefix,
    // and a carriage return makes the next chunk start a new prefixed line.
    const EchoCase cases[] = {
        {"two lines at level 2", 2, {{{"a\nb"}}}, {"<        a>\n", "<        b>\n"}},
        {"continued line gets one prefix", 1, {{{"x"}, ""}, {{"y"}}}, {"<    x>", "<y>\n"}},
        {"carriage return starts over",
         1,
         {{{"10%\r"}, ""}, {{"20%"}}},
         {"<    10%\r>", "<    20%>\n"}},
        {"no values: prefix and line end", 1, {{{}}}, {"<    >\n"}},
        {"empty message prints nothing", 1, {{{""}, ""}, {{"z"}}}, {"<    z>\n"}},
        {"blank line keeps its prefix", 1, {{{"a\n\nb"}}}, {"<    a>\n", "<    >\n", "<    b>\n"}},
        {"tabs expand before the prefix", 1, {{{"a\tb"}}}, {"<    a   b>\n"}},
        {"values joined by blanks", 0, {{{"a", 1, true, nullptr}}}, {"<a 1 True None>\n"}},
        {"confidential value hidden",
         0,
         {{{"pw:", brix::Value::confidential("secret")}}},
         {"<pw: ********>\n"}},
        {"confidential inside a list hidden",
         0,
         {{{brix::List{"user", brix::Value::confidential("secret")}}}},
         {"<['user', '********']>\n"}},
        // Other line ends split the message too, but only "\n" and "\r" start a new line.
        {"vertical tab", 1, {{{"a\vb"}}}, {"<    a\v>", "<b>\n"}},
        {"CRLF", 1, {{{"a\r\nb"}}}, {"<    a\r>\n", "<    b>\n"}},
    };
    for (const EchoCase& c : cases) {
        // Each case starts at a fresh line and raises the level by its own amount, then lowers it
        // again, so levels never add up across cases.
        SCOPED_TRACE(c.name);
        chunks.clear();
        state.indent_next_line = true;
        echo_indent.level() += c.level;
        // Only end is set, so the style falls back to angle brackets.
        for (const Call& call : c.calls) echo(call.values, options({.end = call.end}));
        echo_indent.level() -= c.level;
        EXPECT_EQ(chunks, c.chunks);
    }
}

TEST_F(EchoTest, EmptyMessageLeavesTheLineStateAlone) {
    echo({"x"}, options({.end = ""}));
    echo({""}, options({.end = ""}));
    // The empty echo with an empty end printed nothing, so the line is still continued and the
    // next chunk would get no prefix.
    EXPECT_FALSE(state.indent_next_line);
    EXPECT_THAT(chunks, ElementsAre("<x>"));
}

TEST_F(EchoTest, IndentationOffPrintsNoPrefixButLevelsStillCount) {
    echo_indent.set_on(false);
    {
        EchoIndentScope outer;
        EchoIndentScope inner;
        // The two scopes count as level 2 even while indentation is off, yet the chunk below
        // carries no prefix.
        EXPECT_EQ(echo_indent(), 2);
        echo({"a"}, options());
    }
    EXPECT_EQ(echo_indent(), 0);
    EXPECT_THAT(chunks, ElementsAre("<a>\n"));
}

TEST_F(EchoTest, SeparatorEndAndNoStyle) {
    echo({"a", "b"}, options({.sep = ", ", .end = "!\n", .style = Style()}));
    EXPECT_THAT(chunks, ElementsAre("a, b!\n"));
}

TEST_F(EchoTest, DefaultStyleIsBold) {
    echo({"hi"}, through_state());
    // through_state leaves the style unset, so echo applies default_style.
    EXPECT_THAT(chunks, ElementsAre(default_style("hi") + "\n"));
    EXPECT_EQ(default_style("hi"), "\x1b[1mhi\x1b[0m");
}

TEST_F(EchoTest, QuietModeSilencesEchoUnlessForced) {
    // Quiet mode lives on the shared debug context, which SetUp and TearDown reset.
    brix::debug_ctx.set_quiet(true);
    echo({"x"}, options());
    EXPECT_THAT(chunks, ElementsAre());
    echo({"x"}, options({.force = true}));
    EXPECT_THAT(chunks, ElementsAre("<x>\n"));
}

TEST_F(EchoTest, EchoOutputGoesOneLevelDeeperUnstyled) {
    EchoIndentScope indented;
    // The scope gives level 1 and echo_output adds one more level, hence eight blanks. Without a
    // given style the output is printed unstyled, while echo_output_lines uses the style it is
    // passed.
    echo_output("out\nput", through_state());
    echo_output_lines({"l1", "l2"}, options({.style = Style(angle)}));
    EXPECT_THAT(chunks,
                ElementsAre("        out\n", "        put\n", "<        l1>\n", "<        l2>\n"));
    // The extra level added by echo_output is given back when the call returns.
    EXPECT_EQ(echo_indent(), 1);
}

TEST(EchoState, RefusesALineBreakInsideAChunk) {
    std::vector<std::string> printed;
    EchoState state([] { return std::string(); },
                    [&](std::string_view chunk) { printed.emplace_back(chunk); });
    // A line end is allowed only as the last character of a chunk. A chunk with one inside throws,
    // and nothing of it is printed.
    state.print_line_chunk("ok\n");
    state.print_line_chunk("no end");
    EXPECT_THROW(state.print_line_chunk("a\nb"), brix::AssertionError);
    EXPECT_THAT(printed, ElementsAre("ok\n", "no end"));
}

TEST(EchoThreadState, WritesThroughTheOneWriterWithThisThreadsIndentation) {
    std::ostringstream out;
    set_output_for_tests(&out);
    brix::reset_debug_ctx_for_tests();
    {
        EchoIndentScope one;
        EchoIndentScope two;
        // Another thread starts at level 0 with a state of its own.
        std::thread([] {
            EXPECT_EQ(echo_indent(), 0);
            echo({"other"}, {.style = Style()});
        }).join();
        echo({"main"}, {.style = Style()});
    }
    echo({"back"}, {.style = Style()});
    set_output_for_tests(nullptr);
    // Joining the thread fixes the order: other, then main at two levels, then back at level 0
    // once the scopes end.
    EXPECT_EQ(out.str(), "other\n        main\nback\n");
}

TEST(EchoIndent, LevelCanBeSetOnlyBeforeItsFirstUseInAThread) {
    std::thread([] {
        // echo_indent(n) sets the level and returns it, which is allowed only as the thread's
        // first use, so the later echo_indent(1) throws. Level 3 times four blanks is 12 blanks.
        EXPECT_EQ(echo_indent(3), 3);
        EXPECT_EQ(echo_indent.str(), std::string(12, ' '));
        EXPECT_EQ(echo_indent.repr(), "EchoIndent of 3 * '    '");
        EXPECT_THROW(echo_indent(1), brix::AssertionError);
    }).join();
    std::thread([] {
        EXPECT_EQ(echo_indent(), 0);
        EXPECT_THROW(echo_indent(1), brix::AssertionError);  // reading it was its first use
    }).join();
}

TEST(EchoIndent, LeavingMoreOftenThanEnteringIsAnError) {
    std::thread([] {
        echo_indent.enter();
        echo_indent.leave();
        // The level never goes below 0: the extra leave throws and leaves the level at 0.
        EXPECT_THROW(echo_indent.leave(), brix::AssertionError);
        EXPECT_EQ(echo_indent(), 0);
    }).join();
}

TEST(EchoIndent, ScopeIsLeftWhenAnErrorPasses) {
    int before = echo_indent();
    try {
        // The scope's destructor runs during unwinding, so the level is back to its value before
        // the try.
        EchoIndentScope indented;
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(echo_indent(), before);
}

TEST(EchoIndent, IndentStringIsSharedByAllThreads) {
    // nullopt leaves the level alone and changes only the string, which every thread sees. It is
    // set back to four blanks, the string the other tests expect.
    echo_indent(std::nullopt, "  ");
    std::thread([] {
        EchoIndentScope indented;
        EXPECT_EQ(echo_indent.str(), "  ");
    }).join();
    echo_indent(std::nullopt, "    ");
}

}  // namespace
}  // namespace qv
