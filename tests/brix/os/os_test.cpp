// The platform layer on real files in a temporary directory: what holds on
// every system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>

#include "brix/os/directory.h"
#include "brix/os/file.h"
#include "brix/os/file_lock.h"
#include "brix/os/pages.h"
#include "brix/os/replacement_file.h"
#include "brix/os/utf8_path.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace brix::os {
namespace {

using valdex::testing::read_file;
using valdex::testing::TempDir;
using valdex::testing::write_file;

// from_microseconds rounds toward minus infinity, so the nanosecond part stays between 0 and
// 999'999'999: -1 us gives {-1, 999'999'000}, not {0, -1000}; each case must also convert back
// unchanged.
TEST(FileTimeTest, MicrosecondsRoundDownBeforeAndAfterTheEpoch) {
    struct Case {
        std::int64_t us;
        FileTime time;
    };
    const Case cases[] = {{0, {0, 0}},
                          {1'500'000, {1, 500'000'000}},
                          {-1, {-1, 999'999'000}},
                          {-62'135'596'800'000'000, {-62'135'596'800, 0}},             // 0001-01-01
                          {253'402'300'799'999'999, {253'402'300'799, 999'999'000}}};  // 9999
    for (const Case& c : cases) {
        EXPECT_EQ(FileTime::from_microseconds(c.us), c.time) << c.us;
        EXPECT_EQ(c.time.microseconds(), c.us);
    }
}

TEST(ReplacementFileTest, TargetChangesOnlyOnCommit) {
    TempDir tmp;
    const fs::path target = tmp / "t.txt";
    write_file(target, "old");
    {
        // Writes go to a temporary file beside the target; the target keeps its old content until
        // commit.
        ReplacementFile file(target);
        file.write("new ", 4);
        file.write("content", 7);
        EXPECT_EQ(read_file(target), "old");
        EXPECT_TRUE(ReplacementFile::is_temporary_of(file.temporary_name(), "t.txt"));
        EXPECT_TRUE(fs::exists(tmp / file.temporary_name()));
        // 2300-01-01; Windows keeps times in steps of 100 ns.
        const FileTime far{10'413'792'000, 500};
        // commit returns the identity of the file that now has the target's name and sets its
        // modification time.
        const FileIdentity identity = file.commit(far);
        EXPECT_EQ(file_status(target).identity, identity);
        EXPECT_EQ(file_status(target).modified, far);
    }
    EXPECT_EQ(read_file(target), "new content");
    {
        // Going out of scope without commit leaves the target alone and removes the temporary
        // file.
        ReplacementFile abandoned(target);
        abandoned.write("x", 1);
    }
    EXPECT_EQ(read_file(target), "new content");
    // Only t.txt is left, so neither the committed nor the abandoned temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(ReplacementFileTest, TemporaryNamesAreRecognisedOnlyForTheirTarget) {
    struct Case {
        const char* name;
        std::string target;
        bool match;
    };
    const std::string long_name(230, 'n');
    // A match needs a leading dot, the exact target, and a ten-character field of digits or
    // lowercase letters, followed by ".valdex-part"; nine characters, an underscore or a shortened
    // suffix do not match.
    const Case cases[] = {{".a.txt.0123456789.valdex-part", "a.txt", true},
                          {".a.txt.0123456789.valdex-part", "a", false},
                          {".a.txt.012345678.valdex-part", "a.txt", false},
                          {".a.txt.01234567_9.valdex-part", "a.txt", false},
                          {"a.txt.0123456789.valdex-part", "a.txt", false},
                          {".a.txt.0123456789.valdex-par", "a.txt", false},
                          {nullptr, long_name, true}};
    for (const Case& c : cases) {
        const std::string name =
            c.name ? c.name : "." + long_name.substr(0, 200) + ".abcdefghij.valdex-part";
        EXPECT_EQ(ReplacementFile::is_temporary_of(name, c.target), c.match) << name;
    }
}

// A long name is cut for the temporary name at a character, never inside
// one: Windows cannot make a file whose name is not UTF-8 text.
TEST(ReplacementFileTest, LongNamesAreCutAtACharacterForTheTemporaryName) {
    TempDir tmp;
    std::string name;
    for (int i = 0; i < 70; ++i) name += "\u6587";  // 210 bytes, 3 a character
    // Each character takes 3 bytes, and 200 would fall inside the 67th, so the cut is made at 198
    // bytes (66 characters).
    const std::string kept = name.substr(0, 198);
    {
        ReplacementFile file(tmp.path() / utf8_path(name));
        // The temporary name starts with the dot, the 198 kept bytes and the next dot: 200
        // characters.
        EXPECT_EQ(file.temporary_name().substr(0, 200), "." + kept + ".");
        EXPECT_TRUE(ReplacementFile::is_temporary_of(file.temporary_name(), name));
        file.write("x", 1);
        file.commit();
    }
    EXPECT_EQ(read_file(tmp.path() / utf8_path(name)), "x");
    // A name cut at 200 bytes, inside a character, is not what the target yields, so it does not
    // match.
    EXPECT_FALSE(ReplacementFile::is_temporary_of(
        "." + name.substr(0, 200) + ".abcdefghij.valdex-part", name));
}

// One holder at a time, also between two locks of one process; a lock
// waited for while the holder renamed the file and made a new one is taken
// on the new one, the file the name leads to now.
TEST(DirectoryRemovalTest, OnlyAnEmptyDirectoryGoes) {
    TempDir tmp;
    write_file(tmp / "d/sub/inner", "i");
    const Directory dir = Directory::open(tmp / "d");
    // remove_directory returns false both for a directory that is not empty and for a missing
    // name.
    EXPECT_FALSE(dir.remove_directory("sub"));
    EXPECT_FALSE(dir.remove_directory("none"));
    fs::remove(tmp / "d/sub/inner");
    EXPECT_TRUE(dir.remove_directory("sub"));
    EXPECT_FALSE(fs::exists(tmp / "d/sub"));
}

TEST(FileLockTest, ExcludesAndFollowsTheName) {
    TempDir tmp;
    const fs::path file = tmp / "app.log";
    FileLock first(file);
    // lock creates the file when it is missing, empty, and returns its status.
    const FileStatus locked = first.lock();
    EXPECT_TRUE(fs::exists(file)) << "made when missing";
    EXPECT_EQ(locked.size, 0u);

    // A second lock on the same name, from another thread of this process, must wait for the
    // first.
    auto second_run = std::async(std::launch::async, [&] {
        FileLock waiting(file);
        return waiting.lock();
    });
    // After 100 ms the second lock is still waiting.
    EXPECT_EQ(second_run.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "taken while held";
    // While the first lock is held, the name is moved to a new file with 8 bytes.
    fs::rename(file, tmp / "app.log.1");
    write_file(file, "new file");
    first.unlock();
    const FileStatus second = second_run.get();
    // The waiting lock ends up on the new file: its identity matches the current name, not the
    // file first locked, and its size is 8.
    EXPECT_EQ(second.identity, file_status(file).identity);
    EXPECT_NE(second.identity, locked.identity);
    EXPECT_EQ(second.size, 8u);
}

TEST(PagesTest, BlocksAreZeroedAndAlignedForHugePages) {
    // Three huge pages, so a misaligned block would show at both ends.
    const std::size_t size = 3 * HUGE_PAGE_SIZE;
    auto* block = static_cast<unsigned char*>(allocate_pages(size));
    ASSERT_NE(block, nullptr);
#ifdef __linux__  // the alignment is promised where huge pages are asked for
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE_SIZE, 0u);
#endif
    // Only the first and last bytes are checked for zero.
    EXPECT_EQ(block[0] | block[size - 1], 0);
    // Writing every byte checks that the whole size is usable before free_pages is given the same
    // size back.
    std::memset(block, 0xab, size);
    free_pages(block, size);
}

}  // namespace
}  // namespace brix::os
