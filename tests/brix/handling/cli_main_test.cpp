// Runs the probe program under the main wrapper as a child process and checks
// what the user sees: standard output, standard error and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "brix/handling/cli_main.h"

extern char** environ;

namespace brix::handling {
namespace {

using ::testing::HasSubstr;

struct ChildResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when killed by a signal
};

// Runs the probe with `args`; with `interrupt_when_out`, sends SIGINT once
// that text has appeared on its standard output.
ChildResult run_probe(std::vector<std::string> args, const std::string& interrupt_when_out = "") {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), CLI_MAIN_PROBE);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, CLI_MAIN_PROBE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " CLI_MAIN_PROBE);

    ChildResult result;
    bool interrupted = false;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    while (open_fds > 0) {
        if (::poll(fds, 2, 30000) <= 0) break;  // a hung child fails the test below
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
        if (!interrupt_when_out.empty() && !interrupted &&
            result.out.find(interrupt_when_out) != std::string::npos) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

std::string red(const std::string& text) {
    return "\x1b[31;1m" + text + "\x1b[0m";
}

std::string logged(const std::string& message) {
    return "ERROR:probe.exception:" + message + "\n";
}

TEST(CliMain, EachWayARunEnds) {
    const std::string usage =
        "Usage: probe [OPTIONS] COMMAND\nTry 'probe -h' for help.\n\nError: No such command "
        "'frob'.";
    const std::string chain = red("outer message") + "\n" + red("inner value");
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {{"ok"}, "done\n", "", 0},
        {{"user-error"}, chain + "\n", logged(chain), 1},
        {{"stop"}, red("stopped here") + "\n", logged(red("stopped here")), 1},
        // The whole rendering is shown, its last line logged.
        {{"parsing"}, red(usage) + "\n", logged(red("Error: No such command 'frob'.")), 2},
        {{"exit-request"}, "", "", 5},
    };
    for (const auto& c : cases) {
        const auto result = run_probe(c.args);
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
        EXPECT_EQ(result.status, c.status) << c.args[0];
    }
}

TEST(CliMain, UnexpectedErrorLeavesWithTypeMessageCauseAndStack) {
    const auto plain = run_probe({"unexpected"});
    EXPECT_EQ(plain.out, "");
    // Logged once by the innermost layer, then shown by the main wrapper.
    EXPECT_EQ(plain.err.rfind(logged("boom"), 0), 0u) << plain.err;
    EXPECT_EQ(plain.err.find("ERROR:", 1), std::string::npos) << plain.err;
    EXPECT_THAT(plain.err, HasSubstr("std::runtime_error: boom\n"));
    EXPECT_EQ(plain.status, UNEXPECTED_ERROR_EXIT_STATUS);

    // A user error raised from an unexpected one is unexpected: no report, and
    // the cause comes first, then the user error with the stack where it was made.
    const auto chained = run_probe({"user-from-unexpected"});
    EXPECT_EQ(chained.out, "");
    EXPECT_EQ(chained.status, UNEXPECTED_ERROR_EXIT_STATUS);
    const auto cause = chained.err.find("std::runtime_error: read failed\n");
    const auto stack = chained.err.find("Stack (most recent call last):\n  at ");
    const auto outer = chained.err.find("UserError: error reading file\n");
    ASSERT_NE(cause, std::string::npos) << chained.err;
    ASSERT_NE(stack, std::string::npos) << chained.err;
    ASSERT_NE(outer, std::string::npos) << chained.err;
    EXPECT_LT(cause, stack);
    EXPECT_LT(stack, outer);
}

TEST(CliMain, DebugModePrintsUserErrorOnceThenLeavesWithStack) {
    const auto result = run_probe({"user-error", "--debug"});
    // Reported and logged by the command's layer only, though three layers handle it.
    const std::string chain = red("outer message") + "\n" + red("inner value");
    EXPECT_EQ(result.out, chain + "\n");
    EXPECT_EQ(result.err.rfind(logged(chain), 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("ERROR:", 1), std::string::npos) << result.err;
    EXPECT_THAT(result.err, HasSubstr("UserValueError: inner value\n"));
    EXPECT_THAT(result.err, HasSubstr("UserError: outer message\n"));
    EXPECT_THAT(result.err, HasSubstr("Stack (most recent call last):"));
    EXPECT_EQ(result.status, UNEXPECTED_ERROR_EXIT_STATUS);
}

TEST(CliMain, CtrlCEndsWithUserBreak) {
    const auto result = run_probe({"interrupt"}, "looping\n");
    EXPECT_EQ(result.out, "looping\n" + red("User break") + "\n");
    EXPECT_EQ(result.err, logged(red("User break")));
    EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace brix::handling
