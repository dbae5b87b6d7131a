// The built installer run as a user runs it: a bundled single-file installer
// from another working directory, Ctrl+C in the middle of a large extraction
// followed by a run that converges, and a full disk.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_io.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using valdex::testing::read_file;
using valdex::testing::write_file;

const std::string VALDEX = VALDEX_BUILD_DIR "/src/valdex/cli/valdex";
const std::string PACK = VALDEX_BUILD_DIR "/src/tools/pack/valdex-pack";

struct ProcessResult {
    int status = -1;
    std::string out, err;
};

// A child process with standard output and error in files; `env` is its
// whole environment. With `stdout_fd`, standard output goes there instead.
class Child {
  public:
    Child(const std::vector<std::string>& argv_text, const std::vector<std::string>& env,
          const fs::path& cwd, const fs::path& logs, int stdout_fd = -1)
        : out_(logs / "out.txt"), err_(logs / "err.txt") {
        fs::remove(out_);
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
    void send(int signal) const { ::kill(pid_, signal); }

    ProcessResult wait() {
        int wait_status = 0;
        ::waitpid(pid_, &wait_status, 0);
        return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status),
                read_file(out_), read_file(err_)};
    }

  private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

class InstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("valdex-installer-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "elsewhere");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<std::string> env() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + root_.string(),
                "TMPDIR=" + (root_ / "tmp").string(), "QV_STDOUT_IS_TERMINAL=0"};
    }
    // Runs `argv` with env(), where `extra_env` adds variables or replaces them.
    ProcessResult run(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extra_env = {}) {
        auto vars = env();
        for (const std::string& var : extra_env)
            std::erase_if(vars, [&](const std::string& old) {
                return old.substr(0, old.find('=')) == var.substr(0, var.find('='));
            });
        vars.insert(vars.end(), extra_env.begin(), extra_env.end());
        return Child(argv, vars, root_ / "elsewhere", root_).wait();
    }
    // Packs `src` into `out`, as an installer directory or a single bundled file.
    void pack(const fs::path& src, const fs::path& out, bool bundle = false) {
        std::vector<std::string> argv{PACK, src.string(), out.string(), "--exe", VALDEX};
        if (bundle) argv.push_back("--bundle");
        const ProcessResult r = run(argv);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    // Every file of `src` is in `dest` with the same content.
    void expect_same_files(const fs::path& src, const fs::path& dest) {
        for (const auto& entry : fs::recursive_directory_iterator(src)) {
            if (!entry.is_regular_file()) continue;
            const fs::path rel = fs::relative(entry.path(), src);
            EXPECT_EQ(read_file(dest / rel), read_file(entry.path())) << rel;
        }
    }

    fs::path root_;
};

// Splits `text` into lines, dropping the final state of the decompression
// display (its times vary) after checking its indentation.
std::vector<std::string> console_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("Decompressing...") != std::string::npos) {
            EXPECT_EQ(line.rfind("        Decompressing...", 0), 0u) << line;
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(InstallerTest, PlainRunShowsEachStepIndentedAndVerboseRunAlsoLogsIt) {
    write_file(root_ / "src/bin/a.exe", std::string(1000, 'a'));
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    const std::string dest = (root_ / "elsewhere/target").string();
    const std::string bold = "\x1b[1m", reset = "\x1b[0m";

    const ProcessResult plain = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(console_lines(plain.out),
              (std::vector<std::string>{
                  "\x1b[34;1mvaldex extract target" + reset,
                  bold + "    Extracting Tessel binaries to " + dest + "..." + reset,
                  bold + "        Checking existing files..." + reset,
                  bold + "        2 files (1005 bytes) to be decompressed." + reset,
                  bold + "        Checking existing files..." + reset,
                  bold + "    Binaries extracted successfully." + reset,
              }));

    const ProcessResult verbose = run({(root_ / "out/valdex").string(), "-v", "extract", "target"});
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    const auto lines = console_lines(verbose.out);
    const std::string archive = (root_ / "out/.valdex/_velnor/payload.tar.xz").string();
    for (const std::string& record : std::vector<std::string>{
             "Extracting Tessel binaries to " + dest + "...", "Checking existing files...",
             "Extracting 2 files from " + archive + " to " + dest,
             std::string("Binaries already extracted.")})
        EXPECT_NE(std::find(lines.begin(), lines.end(), record), lines.end()) << record << "\n"
                                                                              << verbose.out;
}

TEST_F(InstallerTest, BundledInstallerWorksFromAnyDirectoryAndCleansUp) {
    write_file(root_ / "src/bin/a.exe", std::string(100000, 'a'));
    write_file(root_ / "src/lib/deep/b.dll", "bee");
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    ASSERT_TRUE(fs::is_regular_file(root_ / "out/valdex"));
    EXPECT_FALSE(fs::exists(root_ / "out/.valdex"));

    const ProcessResult first = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Binaries extracted successfully."), std::string::npos) << first.out;
    expect_same_files(root_ / "src", root_ / "elsewhere/target");
    const ProcessResult second = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_NE(second.out.find("Binaries already extracted."), std::string::npos) << second.out;
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "a temporary directory was left behind";
}

// Ctrl+C and a closed terminal (SIGHUP) both end the run as a user break:
// every scope unwinds, so no partial file is left and the next run converges.
TEST_F(InstallerTest, InterruptedRunLeavesNoPartialFileAndTheNextRunConverges) {
    // Enough compressible data that decoding takes a while.
    std::mt19937 random(42);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 \n";
    for (int f = 0; f < 40; ++f) {
        std::string content(1 << 20, ' ');
        for (char& c : content) c = alphabet[random() % alphabet.size()];
        write_file(root_ / "src" / ("d" + std::to_string(f % 4)) / ("f" + std::to_string(f)),
                   content);
    }
    pack(root_ / "src", root_ / "out");
    const fs::path dest = root_ / "elsewhere/target";

    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(dest);
        // On a pretend terminal the display redraws while it runs, which tells
        // that decompression has begun.
        Child child({(root_ / "out/valdex").string(), "extract", "target"},
                    {"PATH=/usr/bin:/bin", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=100"},
                    root_ / "elsewhere", root_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!child.output_contains("Decompressing") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        child.send(signal);
        const ProcessResult interrupted = child.wait();
        if (interrupted.status == 0) {
            ADD_FAILURE() << "the extraction ended before the signal reached it";
            continue;
        }
        EXPECT_EQ(interrupted.status, 1) << interrupted.out << interrupted.err;
        EXPECT_NE(interrupted.out.find("User break"), std::string::npos) << interrupted.out;
        EXPECT_NE(interrupted.out.find("\x1b[?25h"), std::string::npos) << "cursor not shown again";
        // Every file present is whole; nothing else (no temporary) is left.
        if (fs::exists(dest))
            for (const auto& entry : fs::recursive_directory_iterator(dest)) {
                if (!entry.is_regular_file()) continue;
                const fs::path source = root_ / "src" / fs::relative(entry.path(), dest);
                ASSERT_TRUE(fs::exists(source)) << "left behind: " << entry.path();
                EXPECT_EQ(read_file(entry.path()), read_file(source)) << entry.path();
            }

        const ProcessResult again = run({(root_ / "out/valdex").string(), "extract", "target"});
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        expect_same_files(root_ / "src", dest);
    }
}

// A file size limit stands in for a full disk. The limit's signal does not
// end the run: the write fails, the error is logged, the files after it are
// still installed, and the failed file is reported as a user error.
TEST_F(InstallerTest, FileThatCannotBeWrittenIsReportedAndTheOthersAreInstalled) {
    write_file(root_ / "src/big.bin", std::string(300000, 'z'));
    write_file(root_ / "src/small.txt", "small");
    pack(root_ / "src", root_ / "out");
    const fs::path dest = root_ / "elsewhere/target";
    const ProcessResult r = run({"/bin/sh", "-c", "ulimit -f 100; exec \"$0\" -v extract target",
                                 (root_ / "out/valdex").string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Error extracting big.bin: Cannot write " + (dest / "big.bin").string() +
                         ": File too large"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Failed to decompress: 1 file:\n    big.bin"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Stack"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    EXPECT_EQ(read_file(dest / "small.txt"), "small");
}

// Output into a pipe that nobody reads (`valdex extract DEST | head -c1`)
// stops the console output only: the installation goes on, and the status
// tells how it went.
TEST_F(InstallerTest, ClosedOutputPipeDoesNotStopTheInstallation) {
    write_file(root_ / "src/bin/a.exe", std::string(100000, 'a'));
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);  // nobody will read
    Child child({(root_ / "out/valdex").string(), "extract", "target"}, env(), root_ / "elsewhere",
                root_, pipe_ends[1]);
    ::close(pipe_ends[1]);
    const ProcessResult r = child.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same_files(root_ / "src", root_ / "elsewhere/target");
}

// A temporary directory that can't be written (TMPDIR) is the user's to
// mend: a short report naming the place and the reason, status 1, no stack.
TEST_F(InstallerTest, UnwritableTemporaryDirectoryIsAUserError) {
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    const fs::path readonly = root_ / "readonly";
    fs::create_directories(readonly);
    fs::permissions(readonly, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root_ / "elsewhere", fs::perms::all, fs::perm_options::add);
    // Permissions do not bind root: the program runs as nobody then.
    std::vector<std::string> argv{(root_ / "out/valdex").string(), "extract", "target"};
    if (::geteuid() == 0)
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const ProcessResult r = run(argv, {"TMPDIR=" + readonly.string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Cannot create a temporary directory " +
                         (readonly / "valdex-resources-").string()),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(": Permission denied"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Stack"), std::string::npos) << r.err;
}

}  // namespace
