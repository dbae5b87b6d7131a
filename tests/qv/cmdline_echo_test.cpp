/*
 * Tests how qv echoes command lines to the console: StyledArg helpers, echo_cmdline quoting and
 * masking, quiet mode, EchoCwd's pushd/popd, echo_write_file's echo lines, and log_cmd_line_call.
 * The ConsoleTest fixture collects everything echoed in out(), which only grows within a test, so
 * loops compare just the part written after the previous length. The confidential value's plain
 * text must never appear in any output, styled text or repr.
 */
#include "qv/cmdline_echo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "brix/errors/user_error.h"
#include "brix/text/colored.h"
#include "qv/console_fixture.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using brix::text::blue;
using brix::text::bold;
using brix::text::green;
using brix::text::red;
using ::testing::HasSubstr;
using ::testing::Not;

// Its text is checked to be absent from output and repr, so it must stay distinctive.
const brix::Value SECRET = brix::Value::confidential("hunter2");

// Used as a StyledArg's own style so its effect is visible: "mine" becomes "<mine>".
std::string angle(std::string_view text) {
    return "<" + std::string(text) + ">";
}

TEST(StyledArgTest, ArgumentFunctions) {
    // Covers the four argument kinds: plain, own-styled, confidential, and confidential with its
    // own style.
    const CmdlineArgs args = {"plain", StyledArg("mine", angle), SECRET, StyledArg(SECRET, angle)};

    // raw_args drops own styles but keeps the confidential value itself; styled_args applies
    // styles and masks it.
    EXPECT_EQ(raw_args(args), (std::vector<brix::Value>{"plain", "mine", SECRET, SECRET}));
    EXPECT_EQ(styled_args(args),
              (std::vector<brix::Value>{"plain", "<mine>", "********", "<********>"}));
    // A new style replaces an argument's own; an empty one leaves them all be.
    EXPECT_EQ(
        styled_args(style_args(args, red)),
        (std::vector<brix::Value>{red("plain"), red("mine"), red("********"), red("********")}));
    EXPECT_EQ(styled_args(style_args(args, Style())), styled_args(args));
    EXPECT_EQ(styled_args(style_scm_args({"pushd"})), std::vector<brix::Value>{green("pushd")});

    const StyledArg styled(SECRET, angle);
    EXPECT_EQ(styled.str(), "<********>");
    // repr comes from the wrapped value, not the styled text, so it stays masked too.
    EXPECT_EQ(styled.repr(), SECRET.repr());
    EXPECT_THAT(styled.repr(), Not(HasSubstr("hunter2")));
}

class CmdlineEchoTest : public testing::ConsoleTest {};

TEST_F(CmdlineEchoTest, CommandLines) {
    struct Case {
        std::string name;
        CmdlineArgs args;
        Style style;
        std::string shown;
    };
    // The space forces quoting, and the expected text puts the quotes outside the green.
    const std::filesystem::path spaced = "C:\\my dir";
    const Case cases[] = {
        {"each argument in green, blanks quoted",
         {"valdex", "extract", spaced},
         cmdline_style,
         green("valdex") + " " + green("extract") + " \"" + green("C:\\my dir") + "\""},
        {"no style keeps the arguments' own",
         {"tool", StyledArg("--flag", angle)},
         Style(),
         "tool <--flag>"},
        {"confidential arguments masked",
         {"login", SECRET, StyledArg(SECRET, angle)},
         Style(),
         "login ******** <********>"},
        {"empty argument quoted", {"x", ""}, Style(), "x \"\""},
    };
    for (const Case& c : cases) {
        // out() accumulates across cases, so only the newly written part is compared.
        const std::size_t before = out().size();
        echo_cmdline(c.args, c.style);
        EXPECT_EQ(out().substr(before), c.shown + "\n") << c.name;
    }
    EXPECT_THAT(out(), Not(HasSubstr("hunter2")));
}

TEST_F(CmdlineEchoTest, QvCallIsBlueAndQuietModeSilencesAll) {
    echo_qv_call({"qv", "build"});
    EXPECT_EQ(out(), blue("qv") + " " + blue("build") + "\n");

    // From here every echo call, EchoCwd included, adds nothing, so out() still holds only the
    // first line.
    brix::debug_ctx.set_quiet(true);
    echo_qv_call({"qv"});
    echo_cmdline({"x"});
    { EchoCwd cwd("D:\\w"); }
    echo_write_file("f.txt", brix::Value("a"));
    EXPECT_EQ(out(), blue("qv") + " " + blue("build") + "\n");
}

TEST_F(CmdlineEchoTest, EchoCwdPushesAndPopsAlsoWhenAnErrorPasses) {
    // The exception leaves cwd's scope; the expected popd shows EchoCwd echoes it on unwinding as
    // well.
    try {
        EchoCwd cwd(std::filesystem::path("D:\\work dir"));
        echo({"inside"}, {.style = Style()});
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(out(), green("pushd") + " \"" + green("D:\\work dir") + "\"\ninside\n" +
                         green("popd") + "\n");

    // Only one pushd/popd pair is expected: the empty Value echoes nothing, and the confidential
    // path shows masked and unquoted.
    const std::size_t before = out().size();
    { EchoCwd nothing{brix::Value()}; }
    { EchoCwd secret{brix::Value::confidential("D:\\s", brix::Confidential::Kind::Path)}; }
    EXPECT_EQ(out().substr(before),
              green("pushd") + " " + green("********") + "\n" + green("popd") + "\n");
}

TEST_F(CmdlineEchoTest, WriteFileAsEchoLines) {
    struct Case {
        std::string name;
        std::optional<brix::Value> contents;
        bool append;
        std::vector<std::string> lines;
    };
    // The first line uses ">" unless appending, later ones ">>"; an empty line is written "echo.";
    // "\r\n" counts as one line end.
    const Case cases[] = {
        {"empty line as echo.",
         brix::Value("a\n\nb\n"),
         false,
         {"echo a> out.txt", "echo.>> out.txt", "echo b>> out.txt"}},
        {"appending from the first line", brix::Value("a"), true, {"echo a>> out.txt"}},
        {"Windows line ends",
         brix::Value("a\r\nb"),
         false,
         {"echo a> out.txt", "echo b>> out.txt"}},
        {"no lines, no output", brix::Value(""), false, {}},
        {"confidential contents masked",
         brix::Value::confidential("token"),
         false,
         {"echo ********> out.txt"}},
    };
    for (const Case& c : cases) {
        const std::size_t before = out().size();
        echo_write_file("out.txt", c.contents, c.append);
        std::string expected;
        for (const std::string& line : c.lines) expected += bold(line) + "\n";
        EXPECT_EQ(out().substr(before), expected) << c.name;
    }
}

TEST_F(CmdlineEchoTest, WriteFileShowsAnExistingFileWrittenAnew) {
    valdex::testing::TempDir dir;
    const std::filesystem::path file = dir / "notes.txt";
    valdex::testing::write_file(file, "one\ntwo\n");

    // With no contents the existing file's lines are echoed, and despite append=true the first
    // uses ">", as if written anew.
    echo_write_file(file, std::nullopt, /*append=*/true);
    EXPECT_EQ(out(), bold("echo one> " + file.string()) + "\n" +
                         bold("echo two>> " + file.string()) + "\n");

    // Without contents the file must exist; the UserError names it.
    EXPECT_THROW_THAT(
        echo_write_file(dir / "missing.txt", std::nullopt), brix::UserError,
        [&](const brix::UserError& e) { EXPECT_THAT(e.what(), HasSubstr("missing.txt")); });
}

TEST(LogCmdLineCallTest, LogsTheQuotedCommandLineWithSecretsMasked) {
    std::vector<std::pair<std::string, brix::List>> calls;
    const LogFunction log = [&](std::string_view format, const brix::List& args) {
        calls.emplace_back(std::string(format), args);
    };
    log_cmd_line_call(log, {"tool", StyledArg("a b", angle), SECRET});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "Calling command\n    %s");
    // The whole line comes as one argument: "a b" quoted, its angle style not applied, the secret
    // masked.
    EXPECT_EQ(calls[0].second, brix::List{"tool \"a b\" ********"});
}

}  // namespace
}  // namespace qv
