// The built installer run as a user runs it: a bundled single-file installer
// from another working directory, Ctrl+C in the middle of a large extraction
// followed by a run that converges, a full disk, checking and listing an
// installation, and the console conventions (NO_COLOR, TERM=dumb).
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brix/bundle/bundle.h"
#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/test_archives.h"
#include "valdex/manifest/manifest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using valdex::testing::Child;
using valdex::testing::ProcessResult;
using valdex::testing::read_file;
using valdex::testing::TempDir;
using valdex::testing::write_file;

const std::string VALDEX = VALDEX_BUILD_DIR "/src/valdex/cli/valdex";
// The record of what is installed, which extract keeps in the destination.
const std::string RECORD = ".valdex-installed.json";
const std::string PACK = VALDEX_BUILD_DIR "/src/tools/pack/valdex-pack";

class InstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "elsewhere");
    }

    std::vector<std::string> env() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + root_.string(),
                "TMPDIR=" + (root_ / "tmp").string(), "QV_STDOUT_IS_TERMINAL=0",
                "CLICOLOR_FORCE=1"};
    }
    // Runs `argv` in root/elsewhere; `extra_env` adds variables or replaces
    // those of env() with the same name.
    ProcessResult run(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extra_env = {}) {
        auto vars = env();
        for (const std::string& extra : extra_env) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(vars, [&](const std::string& v) { return v.starts_with(name); });
            vars.push_back(extra);
        }
        return Child(argv, vars, root_ / "elsewhere", root_).wait();
    }
    // Packs `src` into `out`, as an installer directory or a single bundled
    // file, with an archive of `archive_type` (as `--archive-type` takes it).
    void pack(const fs::path& src, const fs::path& out, bool bundle = false,
              const std::string& archive_type = "lzma") {
        std::vector<std::string> argv{PACK,   src.string(),     out.string(), "--template",
                                      VALDEX, "--archive-type", archive_type};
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

    TempDir tmp_;
    fs::path root_ = tmp_.path();
};

// The paths below `dir` whose name ends in `suffix`.
std::vector<fs::path> files_ending_in(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().ends_with(suffix)) found.push_back(it->path());
    return found;
}

// Waits until `done()` or `seconds` have passed; false on a time-out.
bool wait_until(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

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
    EXPECT_THAT(first.out, HasSubstr("Binaries extracted successfully."));
    expect_same_files(root_ / "src", root_ / "elsewhere/target");
    const ProcessResult second = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_THAT(second.out, HasSubstr("Binaries already extracted."));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "a temporary directory was left behind";
}

// A bundle's manifest is read straight from the program file: list and
// verify unpack nothing (here they could not: the temporary directory does
// not exist), extract only what it needs.
TEST_F(InstallerTest, BundledListAndVerifyUnpackNothing) {
    write_file(root_ / "src/bin/a.exe", std::string(100000, 'a'));
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    const std::string installer = (root_ / "out/valdex").string();
    ASSERT_EQ(run({installer, "extract", "target"}).status, 0);
    const std::string no_temp = "TMPDIR=" + (root_ / "absent").string();
    const ProcessResult listed = run({installer, "list"}, {no_temp});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("100000  bin/a.exe\n     5  readme.txt\n"));
    const ProcessResult verified = run({installer, "verify", "target"}, {no_temp});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_THAT(verified.out, HasSubstr("All 2 files verified."));
    const ProcessResult extracted = run({installer, "extract", "target"}, {no_temp});
    EXPECT_EQ(extracted.status, 1) << "extract needs the archive as a file";
    EXPECT_THAT(extracted.out, HasSubstr("Cannot unpack the program's resources"));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

// A bundle whose end was cut off (a download cut short), that was extended,
// or whose manifest was altered is a damaged program file: the user's to
// replace, status 1 and no stack, whatever the command.
TEST_F(InstallerTest, DamagedBundleIsAUserError) {
    write_file(root_ / "src/bin/a.exe", valdex::testing::random_bytes(300000, 5));
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    const fs::path installer = root_ / "out/valdex";
    const std::string whole = read_file(installer);
    const brix::bundle::PayloadLocation where = *brix::bundle::find_payload(installer);
    const brix::bundle::BundledFile manifest =
        read_member_table(installer, where)->front();  // the resources in name order
    ASSERT_EQ(manifest.name, "_velnor/manifest.json");
    std::string altered = whole;
    altered[where.offset + manifest.offset + 10] ^= 1;
    const char* const cut = "is damaged: its bundled resources are truncated or were extended";
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"trailer cut", whole.substr(0, whole.size() - 20), cut},
        {"payload cut", whole.substr(0, whole.size() - 200000), cut},
        {"extended", whole + "more", cut},
        {"manifest altered", altered,
         "is damaged: its bundled resource '_velnor/manifest.json' fails its checksum"},
    };
    for (const auto& c : cases) {
        write_file(installer, c.bytes);
        fs::permissions(installer, fs::perms::owner_exec, fs::perm_options::add);
        for (const char* command : {"list", "verify", "extract"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            std::vector<std::string> argv{installer.string(), command};
            if (command != std::string("list")) argv.push_back("target");
            const ProcessResult r = run(argv);
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_THAT(r.out, HasSubstr("\x1b[31;1mThe program file " + installer.string() + " " +
                                         c.message));
            EXPECT_THAT(r.err, Not(HasSubstr("Stack")));
        }
    }
    EXPECT_FALSE(fs::exists(root_ / "elsewhere/target"));
}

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

    // On a pretend terminal the display redraws while it runs, which tells
    // that decompression has begun.
    Child child({(root_ / "out/valdex").string(), "extract", "target"},
                {"PATH=/usr/bin:/bin", "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=100"},
                root_ / "elsewhere", root_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!child.output_contains("Decompressing") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    child.interrupt();
    const ProcessResult interrupted = child.wait();
    if (interrupted.status == 0) GTEST_SKIP() << "the extraction ended before Ctrl+C reached it";
    EXPECT_EQ(interrupted.status, 1) << interrupted.out << interrupted.err;
    EXPECT_THAT(interrupted.out, HasSubstr("User break"));
    EXPECT_THAT(interrupted.out, HasSubstr("\x1b[?25h")) << "cursor not shown again";
    // Every file present is whole; nothing else (no temporary) is left but
    // the record of what is installed.
    if (fs::exists(dest))
        for (const auto& entry : fs::recursive_directory_iterator(dest)) {
            if (!entry.is_regular_file() || entry.path() == dest / RECORD) continue;
            const fs::path source = root_ / "src" / fs::relative(entry.path(), dest);
            ASSERT_TRUE(fs::exists(source)) << "left behind: " << entry.path();
            EXPECT_EQ(read_file(entry.path()), read_file(source)) << entry.path();
        }

    const ProcessResult again = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    expect_same_files(root_ / "src", dest);
}

// Ctrl+C while the installer passes over the data of a member it does not
// take (one not listed, or a listed one whose header claims more than
// listed) ends the run at once, whatever the member claims: here far more
// zeros than the run could pass over before its time-out, in a small file
// (no member index: the tar is read from its start).
TEST_F(InstallerTest, CtrlCWhilePassingOverAHugeMemberEndsTheRun) {
    write_file(root_ / "src/a.txt", "first\n");
    write_file(root_ / "src/z.txt", "last\n");
    constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
    struct Case {
        const char* archive_type;
        bool listed;
        std::uint64_t size;  // that the member's header claims
    };
    // The zstd archives are 32 MB, the xz and 7z ones 13 MB; each takes
    // minutes to pass over.
    const Case cases[] = {
        {"zstd", false, 1024 * GIB}, {"zstd", true, 1024 * GIB}, {"lzma", false, 64 * GIB},
        {"lzma", true, 64 * GIB},    {"7zip", false, 64 * GIB},  {"7zip", true, 64 * GIB},
    };
    const fs::path dest = root_ / "elsewhere/target";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive_type) + (c.listed ? ", listed" : ", not listed"));
        fs::remove_all(root_ / "out");
        fs::remove_all(dest);
        pack(root_ / "src", root_ / "out", false, c.archive_type);
        const fs::path bin_dir = root_ / "out/.valdex/_velnor";
        valdex::Manifest manifest = valdex::read_manifest_file(bin_dir / "manifest.json");
        const fs::path archive = bin_dir / manifest.archive_file;
        fs::remove(valdex::member_index_path(archive));
        const std::string type = c.archive_type;
        if (type == "7zip")
            valdex::testing::write_7z_of_zeros(archive, {{"a.txt", "first\n"}}, "huge", c.size,
                                               {{"z.txt", "last\n"}});
        else
            valdex::testing::write_tar_of_zeros(archive, type == "lzma", {{"a.txt", "first\n"}},
                                                "huge", c.size, {{"z.txt", "last\n"}});
        if (c.listed) {
            valdex::FileInfos binaries;
            for (const auto& [path, info] : manifest.binaries) {
                if (path.str() == "z.txt")
                    binaries.add(brix::RelPath("huge"),
                                 valdex::FileInfo{5, "0123456789abcdef", info.mtime});
                binaries.add(path, info);
            }
            manifest.binaries = binaries;
            valdex::write_manifest_file(bin_dir / "manifest.json", manifest);
        }
        Child child({(root_ / "out/valdex").string(), "extract", "target"}, env(),
                    root_ / "elsewhere", root_);
        // a.txt is in place: the member after it is being passed over.
        ASSERT_TRUE(wait_until([&] { return fs::exists(dest / "a.txt"); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.interrupt();
        const ProcessResult r = child.wait(std::chrono::seconds(60));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("User break"));
        EXPECT_FALSE(fs::exists(dest / "huge"));
        EXPECT_FALSE(fs::exists(dest / "z.txt"));
    }
}

// Large files that compress quickly: a random block of text repeated, a
// different one in each file.
void write_large_files(const fs::path& src, int count, std::size_t size) {
    std::mt19937 random(7);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 \n";
    for (int f = 0; f < count; ++f) {
        std::string block(64 * 1024, ' ');
        for (char& c : block) c = alphabet[random() % alphabet.size()];
        std::string content;
        while (content.size() < size) content += block;
        write_file(src / ("d" + std::to_string(f % 3)) / ("f" + std::to_string(f)), content);
    }
}

TEST_F(InstallerTest, RunsKilledAtSeveralPointsAreMendedByTheNextRun) {
    write_large_files(root_ / "src", 6, 4 << 20);
    pack(root_ / "src", root_ / "out");
    const fs::path dest = root_ / "elsewhere/target";
    const auto installed = [&] {
        std::size_t count = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dest, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            count += it->is_regular_file() && it->path() != dest / RECORD &&
                     !it->path().filename().string().ends_with("-part");
        return count;
    };
    bool left_a_part = false;
    // Killed with SIGKILL (no clean-up is possible) once 0, 1 and 3 files
    // are in place, each time while a file is being written.
    for (const std::size_t files_in_place : {0u, 1u, 3u}) {
        Child child({(root_ / "out/valdex").string(), "extract", "target"}, env(),
                    root_ / "elsewhere", root_);
        const bool reached = wait_until([&] {
            return installed() >= files_in_place && !files_ending_in(dest, ".valdex-part").empty();
        });
        child.kill();
        const ProcessResult killed = child.wait();
        if (!reached || killed.status != 128 + SIGKILL) continue;  // it was done already
        left_a_part = left_a_part || !files_ending_in(dest, ".valdex-part").empty();
    }
    if (!left_a_part) GTEST_SKIP() << "no run could be killed while writing a file";

    const ProcessResult again = run({(root_ / "out/valdex").string(), "extract", "target"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    expect_same_files(root_ / "src", dest);
    EXPECT_EQ(installed(), 6u);
    EXPECT_TRUE(files_ending_in(dest, ".valdex-part").empty());
}

TEST_F(InstallerTest, KilledBundledInstallerLeavesNothingForLong) {
    write_large_files(root_ / "src", 3, 4 << 20);
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    const fs::path installer = root_ / "out/valdex";
    const fs::path dest = root_ / "elsewhere/target";
    Child child({installer.string(), "extract", "target"}, env(), root_ / "elsewhere", root_);
    // Killed once it has unpacked its resources and begun to write.
    ASSERT_TRUE(wait_until([&] { return !files_ending_in(dest, ".valdex-part").empty(); }));
    child.kill();
    child.wait();
    ASSERT_FALSE(fs::is_empty(root_ / "tmp")) << "the killed run left nothing to clean up";

    // A bundled installer that is still running keeps its resources.
    Child running({installer.string(), "extract", "target2"}, env(), root_ / "elsewhere", root_);
    ASSERT_TRUE(wait_until(
        [&] { return !files_ending_in(root_ / "elsewhere/target2", ".valdex-part").empty(); }));
    const ProcessResult again = run({installer.string(), "extract", "target"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(running.wait().status, 0);
    expect_same_files(root_ / "src", dest);
    expect_same_files(root_ / "src", root_ / "elsewhere/target2");
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "a temporary directory was left behind";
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
    EXPECT_THAT(r.out,
                HasSubstr("Error extracting big.bin: Cannot write " + (dest / "big.bin").string()));
    EXPECT_THAT(r.out, HasSubstr("File too large"));
    EXPECT_THAT(r.out, HasSubstr("Failed to decompress: 1 file:\n    big.bin"));
    EXPECT_THAT(r.err, Not(HasSubstr("Stack")));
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
    EXPECT_THAT(r.out, HasSubstr("Cannot unpack the program's resources"));
    EXPECT_THAT(r.out, HasSubstr((readonly / "valdex-resources-").string()));
    EXPECT_THAT(r.out, HasSubstr("Permission denied"));
    EXPECT_THAT(r.err, Not(HasSubstr("Stack")));
}

// Every file below `root` with its content and modification time, to tell
// that a command changed nothing.
std::vector<std::string> tree_state(const fs::path& root) {
    std::vector<std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file())
            line += " " + read_file(entry.path()) + " " +
                    std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        state.push_back(line);
    }
    std::sort(state.begin(), state.end());
    return state;
}

TEST_F(InstallerTest, VerifyReportsMissingAndChangedFilesAndChangesNothing) {
    write_file(root_ / "src/bin/a.exe", std::string(1000, 'a'));
    write_file(root_ / "src/lib/deep/b.dll", "bee");
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    const std::string valdex = (root_ / "out/valdex").string();
    const fs::path target = root_ / "elsewhere/target";
    ASSERT_EQ(run({valdex, "extract", "target"}).status, 0);
    // verify never reads the archive: it is not even there.
    fs::remove(root_ / "out/.valdex/_velnor/payload.tar.xz");

    const std::string header = "valdex verify target\n    Verifying Tessel binaries in " +
                               target.string() + "...\n        Checking existing files...\n";
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string dest;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"intact", [] {}, "target", 0, header + "    All 3 files verified.\n"},
        {"one file changed, same size", [&] { write_file(target / "readme.txt", "HELLO"); },
         "target", 1, header + "Failed to verify: 1 file:\n    readme.txt (differs)\n"},
        {"besides, one file missing and one shorter",
         [&] {
             fs::remove(target / "bin/a.exe");
             write_file(target / "lib/deep/b.dll", "be");
         },
         "target", 1,
         header +
             "Failed to verify: 3 files:\n    bin/a.exe (missing)\n    lib/deep/b.dll (differs)\n"
             "    readme.txt (differs)\n"},
        {"destination that does not exist", [] {}, "nowhere", 1,
         "valdex verify nowhere\n    Verifying Tessel binaries in " +
             (root_ / "elsewhere/nowhere").string() + "...\nCannot verify " +
             (root_ / "elsewhere/nowhere").string() + ": the directory does not exist\n"},
    };
    // The changes add up from case to case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto before = tree_state(root_ / "elsewhere");
        const ProcessResult r = run({valdex, "verify", c.dest}, {"NO_COLOR=1"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(tree_state(root_ / "elsewhere"), before) << "verify changed files";
    }
}

// A link planted where a listed file or directory goes is not an installed
// file, whatever it leads to: verify reports it, and extract puts the real
// file in its place, never writing through the link nor touching what it
// leads to. Each case plants one link in a complete installation.
TEST_F(InstallerTest, LinksPlantedInTheDestinationAreReportedAndReplacedNeverFollowed) {
    write_file(root_ / "src/a.txt", "alpha");
    write_file(root_ / "src/sub/b.txt", "bravo");
    pack(root_ / "src", root_ / "out");
    const std::string valdex = (root_ / "out/valdex").string();
    const fs::path target = root_ / "elsewhere/target";
    const fs::path outside = root_ / "outside";
    const fs::path kept = target / "kept";  // not listed: what links inside lead to
    const auto plant_file_link = [&](const fs::path& to) {
        fs::remove(target / "a.txt");
        fs::create_symlink(to, target / "a.txt");
    };
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string reported;
    };
    const Case cases[] = {
        {"a file link to an outside file with the listed content",
         [&] {
             write_file(outside / "a.txt", "alpha");
             plant_file_link(outside / "a.txt");
         },
         "a.txt (differs)"},
        {"a directory link to an outside directory holding the listed file",
         [&] {
             write_file(outside / "sub/b.txt", "bravo");
             fs::remove_all(target / "sub");
             fs::create_directory_symlink(outside / "sub", target / "sub");
         },
         "sub/b.txt (differs)"},
        {"a link to a file inside the destination with the listed content",
         [&] {
             write_file(kept / "a.txt", "alpha");
             plant_file_link("kept/a.txt");
         },
         "a.txt (differs)"},
        {"a link to a directory inside the destination holding the listed file",
         [&] {
             fs::create_directories(kept);
             fs::rename(target / "sub", kept / "sub");
             fs::create_directory_symlink("kept/sub", target / "sub");
         },
         "sub/b.txt (differs)"},
        {"a link in a file's place to an outside directory", [&] { plant_file_link(outside); },
         "a.txt (differs)"},
        {"a dangling link", [&] { plant_file_link(outside / "nothing.txt"); }, "a.txt (differs)"},
        {"a named pipe",
         [&] {
             fs::remove(target / "a.txt");
             ASSERT_EQ(::mkfifo((target / "a.txt").c_str(), 0600), 0);
         },
         "a.txt (differs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        fs::remove_all(outside);
        fs::create_directories(outside);
        ASSERT_EQ(run({valdex, "extract", "target"}).status, 0);
        c.plant();
        fs::create_directories(kept);
        const auto outside_before = tree_state(outside);
        const auto kept_before = tree_state(kept);

        ProcessResult r = run({valdex, "verify", "target"}, {"NO_COLOR=1"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("Failed to verify: 1 file:\n    " + c.reported + "\n"));

        r = run({valdex, "extract", "target"}, {"NO_COLOR=1"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("1 files (5 bytes) to be decompressed."));
        for (const char* listed : {"a.txt", "sub", "sub/b.txt"})
            EXPECT_FALSE(fs::is_symlink(target / listed)) << listed;
        EXPECT_TRUE(fs::is_regular_file(target / "a.txt"));
        expect_same_files(root_ / "src", target);
        EXPECT_EQ(tree_state(outside), outside_before) << "written through a link";
        EXPECT_EQ(tree_state(kept), kept_before) << "written through a link";

        r = run({valdex, "verify", "target"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// A bad terminal width is the same user error whether or not the terminal
// can move its cursor.
TEST_F(InstallerTest, BadTerminalWidthIsTheSameUserErrorWhateverTheTerminalType) {
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    std::vector<ProcessResult> results;
    for (const char* term : {"TERM=dumb", "TERM=xterm"}) {
        SCOPED_TRACE(term);
        fs::remove_all(root_ / "elsewhere/target");
        results.push_back(
            run({(root_ / "out/valdex").string(), "extract", "target"},
                {term, "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=abc", "NO_COLOR=1"}));
        EXPECT_EQ(results.back().status, 1) << results.back().out << results.back().err;
        EXPECT_THAT(results.back().out + results.back().err,
                    HasSubstr("Bad value of QV_STDOUT_WIDTH environment variable: expected "
                              "integer but got 'abc'."));
    }
    EXPECT_EQ(results[0].out, results[1].out);
    EXPECT_EQ(results[0].err, results[1].err);
}

TEST_F(InstallerTest, ListShowsThePayloadsFilesWithTheirSizes) {
    write_file(root_ / "src/bin/a.exe", std::string(1000, 'a'));
    write_file(root_ / "src/lib/deep/b.dll", "bee");
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    const ProcessResult r = run({(root_ / "out/valdex").string(), "list"}, {"NO_COLOR=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1000  bin/a.exe\n"
              "   3  lib/deep/b.dll\n"
              "   5  readme.txt\n"
              "3 files (1008 bytes)\n");
}

TEST_F(InstallerTest, NoColorLeavesNoEscapeInAnyOutputOfAFailingExtract) {
    write_file(root_ / "src/bin/a.exe", std::string(1000, 'a'));
    write_file(root_ / "src/readme.txt", "hello");
    pack(root_ / "src", root_ / "out");
    // A file where the installer needs a folder makes the extraction fail.
    write_file(root_ / "elsewhere/target/bin", "in the way");
    for (const char* no_color : {"NO_COLOR=", "NO_COLOR=1"}) {
        SCOPED_TRACE(no_color);
        // Colours forced on, logging on: every output path is in use.
        const ProcessResult r =
            run({(root_ / "out/valdex").string(), "-v", "extract", "target"}, {no_color});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("bin/a.exe"));
        const bool escapes = (r.out + r.err).find('\x1b') != std::string::npos;
        EXPECT_EQ(escapes, std::string(no_color) == "NO_COLOR=") << r.out << r.err;
    }
}

TEST_F(InstallerTest, DumbTerminalGetsNoCursorMovementAndOnlyTheFinalProgressLine) {
    write_file(root_ / "src/bin/a.exe", std::string(100000, 'a'));
    pack(root_ / "src", root_ / "out");
    struct Case {
        const char* term;
        bool cursor_control;
    };
    for (const Case& c : {Case{"TERM=dumb", false}, Case{"TERM=xterm", true}}) {
        SCOPED_TRACE(c.term);
        fs::remove_all(root_ / "elsewhere/target");
        const ProcessResult r =
            run({(root_ / "out/valdex").string(), "extract", "target"},
                {c.term, "QV_STDOUT_IS_TERMINAL=1", "QV_STDOUT_WIDTH=100", "CLICOLOR_FORCE="});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::pair<const char*, const char*> sequences[] = {{"hide cursor", "\x1b[?25l"},
                                                                 {"show cursor", "\x1b[?25h"},
                                                                 {"erase to end", "\x1b[0K"},
                                                                 {"erase line", "\x1b[2K"},
                                                                 {"carriage return", "\r"}};
        for (const auto& [what, sequence] : sequences)
            EXPECT_EQ(r.out.find(sequence) != std::string::npos, c.cursor_control) << what << "\n"
                                                                                   << r.out;
        if (!c.cursor_control) {
            const auto shown = std::count(r.out.begin(), r.out.end(), '\n');
            EXPECT_EQ(console_lines(r.out).size() + 1, static_cast<std::size_t>(shown))
                << "one final line of the display\n"
                << r.out;
        }
    }
}

// Whether this process may mount a file system of its own (a user and a
// mount namespace, `unshare -rm`), as the tests of a full disk do.
bool can_mount_tmpfs() {
    return std::system("unshare -rm true >/dev/null 2>&1") == 0;
}

// `argv` to be run as nobody when the tests run as root, whom permissions
// do not bind.
std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
    if (::geteuid() == 0)
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

class InstallerRoomTest : public InstallerTest {
  protected:
    // Runs the shell `script` where `mnt` is a fresh tmpfs mounted with
    // `options`, in a mount namespace of its own; $0 is the installer.
    ProcessResult run_on_tmpfs(const std::string& options, const std::string& script,
                               const std::vector<std::string>& extra_env = {}) {
        fs::create_directories(mnt_);
        return run({"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                    "mount -t tmpfs -o " + options + " tmpfs " + mnt_.string() + " && " + script,
                    installer_},
                   extra_env);
    }
    fs::path mnt_ = root_ / "mnt";
    std::string installer_ = (root_ / "out/valdex").string();
};

// A destination that can't be written, or that lacks the room, is refused
// with one user error before anything is decoded or written. On a full disk
// a run with nothing to write still succeeds.
TEST_F(InstallerRoomTest, UnwritableOrFullDestinationIsRefusedBeforeAnyWork) {
    write_file(root_ / "src/big.bin", valdex::testing::random_bytes(3 << 20, 1));
    write_file(root_ / "src/small.txt", "small");
    pack(root_ / "src", root_ / "out");

    const fs::path locked = root_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    ProcessResult r =
        run(as_unprivileged({installer_, "extract", (locked / "target").string()}), {"NO_COLOR=1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nCannot write to " + locked.string() + ": Permission denied\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("to be decompressed")));
    EXPECT_THAT(r.err, Not(HasSubstr("Stack")));
    EXPECT_FALSE(fs::exists(locked / "target"));

    if (!can_mount_tmpfs()) GTEST_SKIP() << "no tmpfs of our own can be mounted here";
    r = run_on_tmpfs("size=1m", "NO_COLOR=1 \"$0\" extract " + mnt_.string() +
                                    "/target; status=$?; ls -A " + mnt_.string() +
                                    "; exit $status");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nNot enough free space in " + mnt_.string() + ": 3."));
    EXPECT_THAT(r.out, HasSubstr(" MB needed, "));  // and what the file system has left
    EXPECT_TRUE(r.out.ends_with(" free\n")) << "something was made:\n" << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("to be decompressed")));

    // Installed on a disk with room, which then fills up.
    r = run_on_tmpfs("size=5m", "\"$0\" extract " + mnt_.string() + "/target >/dev/null && " +
                                    "cat /dev/zero > " + mnt_.string() + "/filler 2>/dev/null; " +
                                    "NO_COLOR=1 \"$0\" extract " + mnt_.string() + "/target");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Binaries already extracted."));
}

// A bundled installer does not start unpacking its resources where they
// can't fit.
TEST_F(InstallerRoomTest, BundleRefusesATemporaryFolderWithoutRoom) {
    if (!can_mount_tmpfs()) GTEST_SKIP() << "no tmpfs of our own can be mounted here";
    write_file(root_ / "src/big.bin", valdex::testing::random_bytes(3 << 20, 2));
    pack(root_ / "src", root_ / "out", /*bundle=*/true);
    const ProcessResult r = run_on_tmpfs(
        "size=1m", "\"$0\" extract target; status=$?; ls -A " + mnt_.string() + "; exit $status",
        {"TMPDIR=" + mnt_.string(), "NO_COLOR=1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_THAT(r.out,
                HasSubstr("\nCannot unpack the program's resources\nNot enough free space in " +
                          mnt_.string() + ": 3."));
    EXPECT_THAT(r.out, HasSubstr(" MB needed, "));  // and what the file system has left
    EXPECT_TRUE(r.out.ends_with(" free\n")) << "something was unpacked:\n" << r.out;
    EXPECT_FALSE(fs::exists(root_ / "elsewhere/target"));
}

// After a failed run the report gives, below its list of files, how many
// files each reason hit, the system's reason included.
TEST_F(InstallerTest, FailedRunCountsTheReasonsOfItsFiles) {
    for (const char* file : {"bin/a.exe", "bin/b.exe", "share/x.txt", "readme.txt"})
        write_file(root_ / "src" / file, file);
    pack(root_ / "src", root_ / "out");
    const fs::path dest = root_ / "elsewhere/target";
    fs::create_directories(dest / "bin");
    write_file(dest / "share", "in the way");
    fs::permissions(dest / "bin", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root_ / "elsewhere", fs::perms::others_all, fs::perm_options::add);
    if (::geteuid() == 0) {  // the run is nobody's, and so is the destination, but for bin
        fs::permissions(dest, fs::perms::others_all, fs::perm_options::add);
    }
    const ProcessResult r = run(
        as_unprivileged({(root_ / "out/valdex").string(), "extract", "target"}), {"NO_COLOR=1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Failed to decompress: 3 files:\n    bin/a.exe\n    bin/b.exe\n"
                                 "    share/x.txt\n2 files: Permission denied\n"
                                 "1 file: is in the way\n"));
    EXPECT_EQ(read_file(dest / "readme.txt"), "readme.txt");
}

// A full disk stops the writing at its first failure: the files not come
// to are reported for the same reason without trying each, and no
// temporary file is left behind. (A file system out of inodes is full for
// every new file, however much space it has.)
TEST_F(InstallerRoomTest, FullDiskStopsWritingAndLeavesNoTemporary) {
    if (!can_mount_tmpfs()) GTEST_SKIP() << "no tmpfs of our own can be mounted here";
    for (int i = 0; i < 30; ++i)
        write_file(root_ / "src" / ("f" + std::to_string(100 + i)), std::string(1000, 'x'));
    pack(root_ / "src", root_ / "out");
    const std::string target = mnt_.string() + "/target";
    const ProcessResult r = run_on_tmpfs(
        "size=10m,nr_inodes=12", "NO_COLOR=1 \"$0\" -v extract " + target + "; status=$?; ls -A " +
                                     target + "; exit $status");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto from = r.out.find("Failed to decompress: ");
    ASSERT_NE(from, std::string::npos) << r.out;
    const std::string failed = r.out.substr(from + 22, r.out.find(' ', from + 22) - from - 22);
    EXPECT_THAT(r.out, HasSubstr("\n" + failed + " files: No space left on device\n"));
    EXPECT_LT(std::stoi(failed), 30);
    std::size_t errors = 0;
    for (auto at = r.out.find("Error extracting"); at != std::string::npos;
         at = r.out.find("Error extracting", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << "one write tried after the disk was full:\n" << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr(".valdex-part")));
}

// The removals of uninstall and of an upgrade never follow a link planted
// in the destination: a link where a listed directory was keeps what is
// below it (even with --force), and a link where a listed file was goes
// only as itself, with --force.
TEST_F(InstallerTest, RemovalsNeverFollowALinkPlantedInTheDestination) {
    write_file(root_ / "src/a.txt", "alpha");
    write_file(root_ / "src/sub/b.txt", "bravo");
    pack(root_ / "src", root_ / "out");
    write_file(root_ / "src2/a.txt", "alpha 2");
    const std::string v1 = (root_ / "out/valdex").string();
    pack(root_ / "src2", root_ / "out2");
    const std::string v2 = (root_ / "out2/valdex").string();
    const fs::path target = root_ / "elsewhere/target";
    const fs::path outside = root_ / "outside";
    const struct {
        const char* what;
        std::vector<std::string> command;
        std::function<void()> plant;
        std::string kept;  // the report's line, empty: nothing kept
    } cases[] = {
        {"uninstall --force, a link where sub was",
         {v1, "uninstall", "--force", "target"},
         [&] {
             fs::remove_all(target / "sub");
             fs::create_directory_symlink(outside, target / "sub");
         },
         "Kept 1 changed file:\n            sub/b.txt\n"},
        {"an upgrade, a link where sub was",
         {v2, "extract", "target"},
         [&] {
             fs::remove_all(target / "sub");
             fs::create_directory_symlink(outside, target / "sub");
         },
         "Kept 1 changed file that Tessel 1.0 no longer has:\n            sub/b.txt\n"},
        {"uninstall, a link where a.txt was",
         {v1, "uninstall", "target"},
         [&] {
             fs::remove(target / "a.txt");
             fs::create_symlink(outside / "a.txt", target / "a.txt");
         },
         "Kept 1 changed file:\n            a.txt\n"},
        {"uninstall --force, a link where a.txt was",
         {v1, "uninstall", "--force", "target"},
         [&] {
             fs::remove(target / "a.txt");
             fs::create_symlink(outside / "a.txt", target / "a.txt");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(target);
        fs::remove_all(outside);
        write_file(outside / "a.txt", "alpha");
        write_file(outside / "b.txt", "bravo");
        ASSERT_EQ(run({v1, "extract", "target"}).status, 0);
        c.plant();
        const auto before = tree_state(outside);
        const ProcessResult r = run(c.command, {"NO_COLOR=1"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(tree_state(outside), before) << "removed through a link";
        if (!c.kept.empty())
            EXPECT_THAT(r.out, HasSubstr(c.kept));
        else
            EXPECT_FALSE(fs::is_symlink(target / "a.txt"));
        EXPECT_TRUE(fs::exists(target));
    }
}

}  // namespace
