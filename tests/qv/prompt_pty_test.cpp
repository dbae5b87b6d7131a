// Prompts at a real terminal: each case runs a prompt under the main wrapper
// in a child process whose controlling terminal is a pseudo-terminal, types
// into it like a user and reads what the screen shows.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brix/handling/cli_main.h"
#include "qv/prompt.h"

namespace qv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Wait for `shown` on the screen, then type `typed`.
struct Step {
    std::string shown;
    std::string typed;
};

struct PtyRun {
    std::string screen;    // everything the terminal showed
    std::string reported;  // what the child reported through its pipe
    int status = -1;       // the child's exit status
};

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Runs `prompt` under the main wrapper in a child on a new pseudo-terminal.
// The child reports through a pipe the answer `prompt` returns and whether
// the terminal echoes typing once the wrapper is done ("echo=1").
PtyRun run_in_pty(const std::function<std::string()>& prompt, const std::vector<Step>& steps) {
    int report[2];
    if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::close(report[0]);
        const int status = brix::handling::cli_main([&] {
            const std::string answer = prompt();
            write_all(report[1], "answer=" + answer + "\n");
        });
        termios now{};
        ::tcgetattr(STDIN_FILENO, &now);
        write_all(report[1], (now.c_lflag & ECHO) ? "echo=1\n" : "echo=0\n");
        ::_exit(status);
    }
    ::close(report[1]);

    PtyRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t step = 0;
    std::size_t searched_from = 0;
    for (;;) {
        if (step < steps.size()) {
            const std::size_t found = run.screen.find(steps[step].shown, searched_from);
            if (found != std::string::npos) {
                searched_from = found + steps[step].shown.size();
                write_all(master, steps[step].typed);
                ++step;
                continue;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the child did not finish; the screen shows:\n" << run.screen;
            break;
        }
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: the child has closed the terminal
        run.screen.append(buffer, static_cast<std::size_t>(n));
    }
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        run.reported.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::close(master);
    return run;
}

TEST(PromptPtyTest, PasswordTypingIsNotShownAndEchoComesBack) {
    struct Case {
        bool password;
        bool typing_shown;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        const PtyRun run =
            run_in_pty([&] { return user_input("Password", {.password = c.password}); },
                       {{"Password: ", "s3cret-typed\n"}});
        EXPECT_EQ(run.status, 0) << run.screen;
        EXPECT_EQ(run.screen.find("s3cret-typed") != std::string::npos, c.typing_shown)
            << run.screen;
        EXPECT_EQ(run.reported, "answer=s3cret-typed\necho=1\n");
        // The Enter moved to a new line on the screen in both cases.
        EXPECT_TRUE(run.screen.ends_with("\r\n")) << run.screen;
    }
}

TEST(PromptPtyTest, CtrlCEndsTheRunAsAUserBreakWithEchoRestored) {
    const PtyRun run = run_in_pty([] { return user_input("Password", {.password = true}); },
                                  {{"Password: ", "abc\x03"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.screen, HasSubstr("User break"));
    EXPECT_THAT(run.screen, Not(HasSubstr("abc")));
    EXPECT_EQ(run.reported, "echo=1\n");
}

TEST(PromptPtyTest, EndOfInputIsAUserErrorWithEchoRestored) {
    struct Case {
        std::function<std::string()> prompt;
        std::vector<Step> steps;
    };
    // Ctrl+D at the start of a line is the end of input at a terminal.
    const Case cases[] = {
        {[] { return user_input("Password", {.password = true}); }, {{"Password: ", "\x04"}}},
        {[] { return ask_user("Password") ? "y" : "n"; },
         {{"Password", "maybe\n"}, {"Password", "\x04"}}},
    };
    for (const Case& c : cases) {
        const PtyRun run = run_in_pty(c.prompt, c.steps);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.screen,
                    HasSubstr("Standard input ended while waiting for an answer to: Password"));
        EXPECT_EQ(run.reported, "echo=1\n");
    }
}

}  // namespace
}  // namespace qv
