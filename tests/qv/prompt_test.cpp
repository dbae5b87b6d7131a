/*
 * Tests ask_user and user_input with standard input replaced by a pipe that holds fixed text, and
 * checks the text the console fixture captured in out(). StdinFrom puts the read end of a pipe on
 * descriptor 0 after its write end is closed, so each prompt reads the text and then end of input.
 * Each case records out().size() before the call, so only that call's output is compared. count_of
 * counts the question in that output to tell how many times a prompt asked. Because standard input
 * is a pipe and not a terminal, a password is read as an ordinary line.
 */
#include "qv/prompt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "brix/errors/user_error.h"
#include "brix/text/colored.h"
#include "qv/console_fixture.h"
#include "support/expect_throw.h"

namespace qv {
namespace {

using brix::text::bold;
using brix::text::dark_yellow;

// Standard input reads `input` from a pipe (then its end) while it lives.
class StdinFrom {
  public:
    // The whole input is written and the write end closed before the swap, so a read gets the text
    // and then end of file instead of waiting for more.
    explicit StdinFrom(const std::string& input) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            throw std::runtime_error("write failed");
        ::close(fds[1]);
        // A duplicate of the real standard input is kept for the destructor. After dup2 and the
        // close of fds[0], descriptor 0 is the pipe's only read end.
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    // Puts the saved descriptor back on 0 and closes the copy. The pipe closes here too, because
    // descriptor 0 held its last read end.
    ~StdinFrom() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // Two copies would each restore and close the same saved descriptor, so copying is deleted.
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

  private:
    int saved_ = -1;
};

// Each search starts one past the last match, so overlapping matches count: "aaa" with "aa" finds
// 0, then 1, then npos, giving 2.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + 1))
        ++count;
    return count;
}

class PromptTest : public testing::ConsoleTest {};

// Only a line that is exactly y, Y, n or N is an answer. "yes", " y", "Y " and "no" each ask
// again, so the fourth case asks five times and ends false on "n". A trailing "\r" is dropped, and
// an empty line gives the default when there is one.
TEST_F(PromptTest, AskUserAcceptsOnlyTheExactLettersAndAsksAgain) {
    struct Case {
        std::string input;
        std::optional<bool> default_answer;
        bool expected;
        std::size_t asked;
    };
    const Case cases[] = {
        {"y\n", std::nullopt, true, 1},
        {"N\n", std::nullopt, false, 1},
        {"x\ny\n", std::nullopt, true, 2},
        {"yes\n y\nY \nno\nn\n", std::nullopt, false, 5},
        {"\nn\n", std::nullopt, false, 2},  // no default: empty is no answer
        {"\n", true, true, 1},
        {"\n", false, false, 1},
        {"x\n\n", true, true, 2},
        {"n\r\n", true, false, 1},
    };
    for (const Case& c : cases) {
        StdinFrom input(c.input);
        const std::size_t before = out().size();
        EXPECT_EQ(ask_user("Go on?", c.default_answer), c.expected) << c.input;
        // asked is how often the question appears in this call's output, one per time the prompt
        // was shown.
        EXPECT_EQ(count_of(out().substr(before), "Go on?"), c.asked) << c.input;
    }
}

// The default shows as a capital letter in the label, and no default shows both in lower case.
TEST_F(PromptTest, AskUserShowsTheLabelOfItsDefault) {
    const std::pair<std::optional<bool>, std::string> labels[] = {
        {std::nullopt, "y/n"}, {true, "Y/n"}, {false, "y/N"}};
    for (const auto& [default_answer, label] : labels) {
        StdinFrom input("y\n");
        const std::size_t before = out().size();
        ask_user("Go on?", default_answer);
        // The whole prompt is bold with the label in dark yellow, and no line end follows, so the
        // answer is typed on the same line.
        EXPECT_EQ(out().substr(before), bold("Go on? (" + dark_yellow(label) + "): ")) << label;
    }
}

// End of input before a valid answer throws instead of asking again: at once for "", after one bad
// line for "x\n", and after "maybe" and an empty line (no default) for "maybe\n\n".
TEST_F(PromptTest, EndOfInputIsAUserErrorNotALoop) {
    const std::string inputs[] = {"", "x\n", "maybe\n\n"};
    for (const std::string& text : inputs) {
        StdinFrom input(text);
        EXPECT_THROW_THAT(ask_user("Go on?"), brix::UserError,
                          "Standard input ended while waiting for an answer to: Go on?")
            << brix::quote_text(text);
        // The prompt's line was ended, so a report starts on a line of its own.
        EXPECT_TRUE(out().ends_with("\n"));
    }
}

// Only the first line is returned, without "\n" or "\r\n". Text with no line end is still returned
// whole. An empty line gives "".
TEST_F(PromptTest, UserInputReturnsTheLineAndTheNextEchoStartsANewLine) {
    struct Case {
        std::string input;
        bool password;
        std::string answer;
    };
    const Case cases[] = {
        {"Ann Smith\nrest\n", false, "Ann Smith"},
        {"dos\r\n", false, "dos"},
        {"no line end", false, "no line end"},
        {"\n", false, ""},
        {"s3cret\n", true, "s3cret"},  // not a terminal: read as it is
    };
    // Under this scope both the prompt and the echo get four leading spaces, as the expected text
    // shows.
    EchoIndentScope indent;
    for (const Case& c : cases) {
        StdinFrom input(c.input);
        const std::size_t before = out().size();
        EXPECT_EQ(user_input("Name", {.password = c.password}), c.answer) << c.input;
        echo({"next"});
        // No newline is expected between the prompt and "next": the typed Enter has already ended
        // the prompt's line.
        EXPECT_EQ(out().substr(before), dark_yellow("    Name: ") + bold("    next") + "\n")
            << c.input;
    }
}

// Quiet mode still shows both prompts. An empty Style() leaves "Name: " without colour, while
// ask_user keeps its bold and dark yellow label.
TEST_F(PromptTest, PromptsShowInQuietModeToo) {
    brix::debug_ctx.set_quiet(true);
    StdinFrom input("a\ny\n");
    user_input("Name", {.style = Style()});
    ask_user("Sure?");
    EXPECT_EQ(out(), "Name: " + bold("Sure? (" + dark_yellow("y/n") + "): "));
}

}  // namespace
}  // namespace qv
