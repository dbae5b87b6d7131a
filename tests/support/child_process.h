// Running shell commands, built programs and test code in child processes:
// a program runs with a controlled environment, its standard output and
// error captured in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_io.h"

namespace valdex::testing {

// Runs a shell command; fails the test when it does not succeed.
inline void run_command(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// `path` quoted for the shell.
inline std::string shell_quote(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `body` in a forked child and returns its exit status (or 128 + signal);
// an exception that leaves `body` ends the child with status 98.
inline int run_in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 98;
        }
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

// A child process started at once in `cwd`, with standard input from
// /dev/null, standard output and error in `logs`/out.txt and err.txt;
// `env` is its whole environment. With `stdout_fd`, standard output goes
// there instead.
class Child {
  public:
    Child(const std::vector<std::string>& argv_text, const std::vector<std::string>& env,
          const std::filesystem::path& cwd, const std::filesystem::path& logs, int stdout_fd = -1)
        : out_(logs / "out.txt"), err_(logs / "err.txt") {
        std::filesystem::remove(out_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (stdout_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        std::vector<std::string> args = argv_text, vars = env;
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        for (auto& v : vars) envp.push_back(v.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << argv_text[0];
    }

    bool output_contains(const std::string& text) const {
        return read_file(out_).find(text) != std::string::npos;
    }
    void interrupt() const { ::kill(pid_, SIGINT); }
    void kill() const { ::kill(pid_, SIGKILL); }

    ProcessResult wait() {
        int wait_status = 0;
        ::waitpid(pid_, &wait_status, 0);
        return result(wait_status);
    }
    // The same, but a child still running after `timeout` is killed first
    // (status 128 + SIGKILL).
    ProcessResult wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int wait_status = 0;
        while (::waitpid(pid_, &wait_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill();
                return wait();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return result(wait_status);
    }

  private:
    ProcessResult result(int wait_status) const {
        return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status),
                read_file(out_), read_file(err_)};
    }

    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
};

// Runs `argv` to its end (see Child).
inline ProcessResult run_program(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env,
                                 const std::filesystem::path& cwd,
                                 const std::filesystem::path& logs) {
    return Child(argv, env, cwd, logs).wait();
}

}  // namespace valdex::testing
