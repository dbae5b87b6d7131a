// The platform layer on POSIX systems: links, processes, signals and limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/file_trust.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/replacement_file.h"
#include "brix/os/temp_dir.h"
#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace brix::os {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using valdex::testing::read_file;
using valdex::testing::run_in_child;
using valdex::testing::TempDir;
using valdex::testing::write_file;

// list() gives no promised order, so names are sorted before they are compared.
std::vector<std::string> sorted_names(const Directory& dir) {
    auto names = dir.list();
    std::sort(names.begin(), names.end());
    return names;
}

// Pools are sized from the processors the process may use, as taskset or a
// container narrows them, not from those the machine has.
TEST(UsableCpuCountTest, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // Only an upper bound is checked here, because the count may be smaller than the mask.
    EXPECT_LE(usable_cpu_count(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    // The mask has at least one processor after sched_getaffinity succeeds, so this loop ends.
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    // Affinity is narrowed in a child so that this test process keeps its own processors; 2 means
    // the narrowing failed and 1 means the count did not follow it.
    EXPECT_EQ(run_in_child([&] {
                  cpu_set_t one;
                  CPU_ZERO(&one);
                  CPU_SET(first, &one);
                  if (::sched_setaffinity(0, sizeof one, &one) != 0) return 2;
                  return usable_cpu_count() == 1 ? 0 : 1;
              }),
              0);
}

TEST(OsErrorTest, MessageNamesOperationPathAndReason) {
    TempDir tmp;
    const fs::path missing = tmp / "missing.txt";
    EXPECT_THROW_THAT(
        File::open_read(missing), fs::filesystem_error, [&](const fs::filesystem_error& e) {
            EXPECT_STREQ(
                e.what(),
                ("cannot open file '" + missing.string() + "': No such file or directory").c_str());
            EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(e.path1(), missing);
        });
    // With no path given, the message is the operation and the errno text, with nothing in
    // between.
    EXPECT_EQ(OsError("cannot read", {}, ENOSPC).what(),
              std::string("cannot read: No space left on device"));
}

TEST(FileTest, WritesReadsAndReportsItsStatus) {
    TempDir tmp;
    const fs::path path = tmp / "f";
    // Create::New makes the file only if it is missing, as the later create of the same path
    // shows.
    File out = File::create(path, File::Create::New, /*executable=*/true);
    out.write("hello", 5);
    // Overwrites byte 0, turning "hello" into "Jello".
    out.write_at("J", 1, 0);
    // Growing to 8 bytes fills the new bytes with zeros, which the later read checks.
    out.set_size(8);
    const FileTime time{4'102'444'800, 123'456'789};  // 2100-01-01
    out.set_modification_time(time);
    const FileStatus written = out.status();
    out.close();
    EXPECT_THROW(File::create(path, File::Create::New), OsError);

    // try_file_status returns nothing, rather than throwing, for a missing name and for a name
    // below a regular file.
    const auto found = try_file_status(path);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, FileType::Regular);
    EXPECT_EQ(found->size, 8u);
    EXPECT_EQ(found->modified, time);
    // The identity from the open handle matches the one found by path, so both describe the same
    // file.
    EXPECT_EQ(found->identity, written.identity);
    EXPECT_TRUE(found->executable);
    EXPECT_EQ(file_status(tmp.path()).type, FileType::Directory);
    EXPECT_FALSE(try_file_status(tmp / "missing"));
    EXPECT_FALSE(try_file_status(path / "below-a-file"));

    File in = File::open_read(path);
    char buffer[16] = {};
    // read_at does not move the read position: the read after it still starts at byte 0 and gets
    // all 8 bytes.
    EXPECT_EQ(in.read_at(buffer, 3, 1), 3u);
    EXPECT_EQ(std::string(buffer, 3), "ell");
    EXPECT_EQ(in.read(buffer, sizeof buffer), 8u);
    EXPECT_EQ(std::string(buffer, 8), std::string("Jello\0\0\0", 8));
    // At the end of the file, read returns 0 rather than throwing.
    EXPECT_EQ(in.read(buffer, sizeof buffer), 0u);
    File moved = std::move(in);
    // A moved-from File is closed.
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(moved.is_open());
}

TEST(FileTest, ReadingADirectoryNamesIt) {
    TempDir tmp;
    File dir = File::open_read(tmp.path());
    char byte;
    // Opening a directory for reading succeeds; only the read fails. The message carries the path
    // and the reason is the system's text alone.
    EXPECT_THROW_THAT(dir.read(&byte, 1), OsError, [&](const OsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot read file '" + tmp.path().string() + "'"));
        EXPECT_EQ(e.reason(), "Is a directory");
    });
}

// Each test starts with d holding sub, file and link (a link to sub), plus alias, a link to d
// itself.
class DirectoryTest : public ::testing::Test {
  protected:
    TempDir tmp;
    void SetUp() override {
        fs::create_directories(tmp / "d/sub");
        write_file(tmp / "d/file", "x");
        fs::create_directory_symlink(tmp / "d/sub", tmp / "d/link");
        fs::create_directory_symlink(tmp / "d", tmp / "alias");
    }
};

TEST_F(DirectoryTest, TellsEntriesApartWithoutFollowingLinks) {
    // real_path, checked at the end, gives the canonical d, so the link in the opening path was
    // resolved.
    const Directory dir = Directory::open(tmp / "alias");  // links in its own path are followed
    EXPECT_EQ(dir.entry_kind("sub"), EntryKind::Directory);
    // A regular file counts as Other; only directories, links and missing names get their own
    // kinds.
    EXPECT_EQ(dir.entry_kind("file"), EntryKind::Other);
    EXPECT_EQ(dir.entry_kind("link"), EntryKind::Link);
    EXPECT_EQ(dir.entry_kind("none"), EntryKind::Missing);
    EXPECT_THAT(sorted_names(dir), ElementsAre("file", "link", "sub"));

    EXPECT_NO_THROW(dir.open_directory("sub"));
    // open_directory refuses a link even when it leads to a directory.
    for (const char* name : {"link", "file", "none"})
        EXPECT_THROW(dir.open_directory(name), OsError);
    EXPECT_TRUE(dir.make_directory("new"));
    EXPECT_FALSE(dir.make_directory("new"));
    // make_directory returns false when the name is taken, by a directory or by a link alike.
    EXPECT_FALSE(dir.make_directory("link"));
    EXPECT_TRUE(fs::is_directory(tmp / "d/new"));
    EXPECT_EQ(dir.real_path(), fs::canonical(tmp / "d"));
}

// A link is looked at, opened and removed as itself: what it leads to is
// never read, and never removed.
TEST_F(DirectoryTest, LinksAreTakenAsThemselvesNeverAsWhatTheyLeadTo) {
    const Directory dir = Directory::open(tmp / "d");
    fs::create_symlink(tmp / "d/file", tmp / "d/file-link");
    fs::create_symlink(tmp / "nowhere", tmp / "d/dangling");
    struct Case {
        const char* name;
        std::optional<FileType> type;  // nothing: no such name
        bool readable;
        bool link;
    };
    // Each link, to a file, to a directory or dangling, reports the type Other, so entry_status
    // never follows one.
    const Case cases[] = {
        {"file", FileType::Regular, true, false},    {"sub", FileType::Directory, false, false},
        {"file-link", FileType::Other, false, true}, {"link", FileType::Other, false, true},
        {"dangling", FileType::Other, false, true},  {"none", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = dir.entry_status(c.name);
        EXPECT_EQ(status ? std::optional(status->type) : std::nullopt, c.type);
        if (c.readable) {
            File file = dir.open_file(c.name);
            char byte = 0;
            EXPECT_EQ(file.read(&byte, 1), 1u);
            EXPECT_EQ(byte, 'x');
        } else if (c.type != FileType::Directory) {
            EXPECT_THROW(dir.open_file(c.name), OsError);
        }
        // remove_link succeeds only on links; for a file or directory it returns false and leaves
        // the entry there.
        EXPECT_EQ(dir.remove_link(c.name), c.link);
        // A link should be gone after removal, and "none" was never there; every other name must
        // still exist.
        EXPECT_EQ(dir.entry_kind(c.name) == EntryKind::Missing, c.link || !c.type);
    }
    // What the removed links led to is untouched.
    EXPECT_EQ(read_file(tmp / "d/file"), "x");
    EXPECT_TRUE(fs::is_directory(tmp / "d/sub"));
}

// Only an empty directory goes, never a link to one nor what it leads to.
TEST_F(DirectoryTest, RemovesOnlyEmptyDirectoriesNeverALink) {
    const Directory dir = Directory::open(tmp / "d");
    write_file(tmp / "d/sub/inner", "i");
    // Each is refused: the link even though it leads to a directory, a file, a missing name, and
    // sub because it is not empty.
    for (const char* name : {"link", "file", "none", "sub"})
        EXPECT_FALSE(dir.remove_directory(name)) << name;
    EXPECT_TRUE(fs::is_symlink(tmp / "d/link"));
    EXPECT_EQ(read_file(tmp / "d/sub/inner"), "i");
    EXPECT_EQ(read_file(tmp / "d/file"), "x");
    fs::remove(tmp / "d/sub/inner");
    EXPECT_TRUE(dir.remove_directory("sub"));
    EXPECT_FALSE(fs::exists(tmp / "d/sub"));
}

TEST_F(DirectoryTest, HandleStaysWithTheDirectoryWhenItsPathChanges) {
    const Directory sub = Directory::open(tmp / "d").open_directory("sub");
    fs::rename(tmp / "d/sub", tmp / "d/moved");
    // The old name now leads to tmp through a link, so a lookup by path would land in tmp.
    fs::create_directory_symlink(tmp.path(), tmp / "d/sub");
    // The Directory works through its handle, so the file lands in the renamed directory, not
    // where the name sub now leads.
    sub.create_file("made").close();
    EXPECT_TRUE(fs::exists(tmp / "d/moved/made"));
    EXPECT_FALSE(fs::exists(tmp / "made"));
}

TEST_F(DirectoryTest, CreatesOnlyNewFilesAndNeverThroughALink) {
    const Directory dir = Directory::open(tmp / "d");
    fs::create_symlink(tmp / "target", tmp / "d/dangling");
    // An existing file, a dangling link and a link to a directory are all refused; creating
    // through the dangling link would have made target.
    for (const char* name : {"file", "dangling", "link"})
        EXPECT_THROW(dir.create_file(name), OsError) << name;
    EXPECT_FALSE(fs::exists(tmp / "target"));
}

TEST_F(DirectoryTest, FileInUseIsNotRemovedAsUnused) {
    const Directory dir = Directory::open(tmp / "d");
    File held = dir.create_file("part");
    // While this process holds the file open, it counts as in use.
    EXPECT_FALSE(dir.remove_unused_file("part"));
    // Another process sees it in use just the same.
    EXPECT_EQ(run_in_child([&] { return Directory::open(tmp / "d").remove_unused_file("part"); }),
              0);
    held.close();
    EXPECT_TRUE(dir.remove_unused_file("part"));
    EXPECT_FALSE(fs::exists(tmp / "d/part"));
    // A second removal returns false once the file is gone.
    EXPECT_FALSE(dir.remove_unused_file("part"));
}

TEST_F(DirectoryTest, RenameReplacesTheFileOrLinkThere) {
    const Directory dir = Directory::open(tmp / "d");
    File made = dir.create_file("new");
    made.write("new", 3);
    made.close();
    // The rename replaces the link itself rather than writing through it, so sub is untouched.
    dir.rename("new", "link");
    EXPECT_EQ(read_file(tmp / "d/link"), "new");
    EXPECT_FALSE(fs::is_symlink(tmp / "d/link"));
    EXPECT_TRUE(fs::is_directory(tmp / "d/sub"));
}

TEST(ReplacementFileTest, WriteErrorNamesTheTargetAndLeavesNothing) {
    TempDir tmp;
    const fs::path target = tmp / "big";
    const int outcome = run_in_child([&] {
        // With SIGXFSZ ignored, passing the file size limit makes the write fail with an error
        // instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        ReplacementFile file(target);
        // 8192 bytes are twice the 4096-byte limit, so the write must fail.
        const std::string block(8192, 'b');
        try {
            file.write(block.data(), block.size());
        } catch (const OsError& e) {
            // 0 means the expected message was thrown, 2 a different message, and 1 that the write
            // succeeded.
            return e.what() == "cannot write file '" + target.string() + "': File too large" ? 0
                                                                                             : 2;
        }
        return 1;
    });
    EXPECT_EQ(outcome, 0);
    // The directory is empty, so the partly written temporary file was removed when the write
    // failed.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(PrivateTempDirTest, LeftoversOfDeadRunsGoThoseInUseStay) {
    TempDir tmp;
    const std::string prefix = "run-";
    fs::path dead, live;
    {
        // A run killed before it could clean up.
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        // The child sends its directory path through the pipe and kills itself, so no destructor
        // cleans up; run_in_child reports the signal as 128 + SIGKILL.
        EXPECT_EQ(run_in_child([&] {
                      PrivateTempDir dir(prefix, tmp.path());
                      write_file(dir.path() / "sub/payload", "data");
                      const std::string path = dir.path().string();
                      (void)!write(pipe_fds[1], path.c_str(), path.size());
                      raise(SIGKILL);
                      return 0;
                  }),
                  128 + SIGKILL);
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        // A failed read (negative n) is clamped to an empty path.
        dead = std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    ASSERT_TRUE(fs::exists(dead / "sub/payload"));
    const PrivateTempDir mine(prefix, tmp.path());
    live = mine.path();
    // A directory that has the prefix but not the shape of a PrivateTempDir name is not touched.
    write_file(tmp / "run-other/keep", "not ours");  // a name of another shape
    // Exactly one leftover is removed: the dead run's directory. The live one is still in use and
    // stays.
    EXPECT_EQ(PrivateTempDir::remove_leftovers(prefix, tmp.path()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(tmp / "run-other/keep"));
    // The directory is created with owner-only permissions.
    EXPECT_EQ((fs::status(live).permissions() & fs::perms::all), fs::perms::owner_all);
}

// A file is trusted when it and its folder are the user's (or root's) and
// only their owner can write to them. Another owner can be given only as
// root, so those cases run only there.
TEST(FileTrustTest, OwnerAndWritersOfTheFileAndItsFolder) {
    constexpr uid_t NOBODY = 65534;
    struct Case {
        const char* name;
        fs::perms file_mode;
        fs::perms folder_mode;
        bool file_to_nobody;
        bool folder_to_nobody;
        // An empty reason means the file is trusted; otherwise it is the exact text
        // reason_to_distrust gives.
        std::optional<std::string> reason;
    };
    const auto own = fs::perms::owner_read | fs::perms::owner_write;
    const auto own_folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"the user's own", own | fs::perms::group_read | fs::perms::others_read, own_folder, false,
         false, std::nullopt},
        {"group can write", own | fs::perms::group_write, own_folder, false, false,
         "others can write to it"},
        {"anyone can write", own | fs::perms::others_write, own_folder, false, false,
         "others can write to it"},
        {"group can write the folder", own, own_folder | fs::perms::group_write, false, false,
         "others can write to its folder"},
        {"a shared folder like /tmp", own, fs::perms::all | fs::perms::sticky_bit, false, false,
         "others can write to its folder"},
        {"another user's file", own, own_folder, true, false, "it belongs to another user"},
        {"another user's folder", own, own_folder, false, true,
         "its folder belongs to another user"},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing an owner needs root, so those cases are skipped for other users.
        if ((c.file_to_nobody || c.folder_to_nobody) && !root) continue;
        TempDir tmp;
        const fs::path folder = tmp / "folder";
        const fs::path file = folder / "settings.yaml";
        write_file(file, "a: 1\n");
        // Modes are set after the file is written, so the write never depends on the modes under
        // test.
        fs::permissions(file, c.file_mode);
        fs::permissions(folder, c.folder_mode);
        if (c.file_to_nobody) {
            ASSERT_EQ(::chown(file.c_str(), NOBODY, NOBODY), 0);
        }
        if (c.folder_to_nobody) {
            ASSERT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
        }
        EXPECT_EQ(reason_to_distrust(file), c.reason);
    }
    // A link is judged by the file it leads to, in the link's own folder.
    TempDir tmp;
    write_file(tmp / "writable.yaml", "a: 1\n");
    fs::permissions(tmp / "writable.yaml", fs::perms::all);
    fs::create_directory(tmp / "own");
    fs::permissions(tmp / "own", fs::perms::owner_all);
    // The link sits in a folder only the owner can write to, but it leads to a file anyone can
    // write to.
    fs::create_symlink(tmp / "writable.yaml", tmp / "own" / "link.yaml");
    // The link is judged by the mode of the file it leads to, so it is distrusted.
    EXPECT_EQ(reason_to_distrust(tmp / "own" / "link.yaml"), "others can write to it");
    // A missing file cannot be judged: the call throws, and the error names the path.
    EXPECT_THROW_THAT(reason_to_distrust(tmp / "own" / "missing.yaml"), OsError,
                      HasSubstr("missing.yaml"));
}

TEST(ProcessTest, ExecutablePathIsThisTestProgram) {
    const fs::path exe = executable_path();
    EXPECT_TRUE(exe.is_absolute());
    // The file name is that of this test binary, so the path is the running program's own.
    EXPECT_EQ(exe.filename(), "test_brix_os");
    EXPECT_EQ(process_id(), static_cast<long>(getpid()));
}

}  // namespace
}  // namespace brix::os
