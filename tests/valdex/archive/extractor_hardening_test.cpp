// What an archive or a destination can do to the engine: links, unsafe
// names, damaged archives, read-only and full destinations, Ctrl+C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "brix/errors/interrupt.h"
#include "brix/os/directory.h"
#include "brix/os/replacement_file.h"
#include "test_archives.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"

namespace fs = std::filesystem;

namespace valdex {
namespace {

using ::testing::ElementsAre;
using testing::EntryKind;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::list_tree;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_tar;

class ExtractHardeningTest : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path archive = tmp / "payload.tar.xz";
    fs::path dest = tmp / "dest";
    fs::path outside = tmp / "outside";

    void SetUp() override { fs::create_directories(outside); }

    // No temporary file may outlive an extraction, whichever way it ended.
    void expect_no_temporaries() {
        for (const std::string& path : list_tree(dest))
            EXPECT_THAT(path, ::testing::Not(HasSubstr(".valdex-part")));
    }
};

TEST_F(ExtractHardeningTest, MembersThatAreNotRegularFilesAreNeverCreated) {
    write_tar(archive, {{"link", outside.string(), EntryKind::Symlink},
                        {"dir", "", EntryKind::Directory},
                        {"hard", "plain", EntryKind::Hardlink},
                        {"dev", "", EntryKind::CharDevice},
                        {"plain", "data"}});
    const auto result = extract_tar_xz_members(
        archive, dest, {{"link", {}}, {"dir", {}}, {"hard", {}}, {"dev", {}}, {"plain", {}}});
    EXPECT_THAT(result.written, ElementsAre("plain"));
    ASSERT_EQ(result.failed.size(), 4u);
    const char* reasons[] = {"symbolic link", "is a directory", "hard link", "device"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_THAT(result.failed[i].reason, HasSubstr(reasons[i])) << result.failed[i].name;
    EXPECT_THAT(list_tree(dest), ElementsAre("plain"));
    EXPECT_THAT(list_tree(outside), IsEmpty());
}

TEST_F(ExtractHardeningTest, UnsafeWantedNameIsRefusedBeforeAnythingIsWritten) {
    write_tar(archive, {{"a", "x"}, {"../escaped", "x"}});
    for (const char* name : {"../escaped", "/etc/evil", "a/../../escaped"}) {
        try {
            extract_tar_xz_members(archive, dest, {{"a", {}}, {name, {}}});
            ADD_FAILURE() << name << " was accepted";
        } catch (const brix::UserError& e) {
            EXPECT_THAT(e.message(), HasSubstr(name));
        }
    }
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(tmp / "escaped"));
}

TEST_F(ExtractHardeningTest, ArchiveMemberWithDotDotIsNeverTaken) {
    write_tar(archive, {{"../x", "evil"}, {"x", "good"}});
    const auto result = extract_tar_xz_members(archive, dest, {{"x", {}}});
    EXPECT_THAT(result.written, ElementsAre("x"));
    EXPECT_EQ(read_file(dest / "x"), "good");
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

TEST_F(ExtractHardeningTest, ParentLinkLeadingOutsideIsRefusedOneInsideIsFollowed) {
    write_tar(archive, {{"out/file", "evil"}, {"alias/file", "fine"}, {"deep/out/f", "evil"}});
    fs::create_directories(dest / "real");
    fs::create_directories(dest / "deep");
    fs::create_directory_symlink(outside, dest / "out");
    fs::create_directory_symlink("real", dest / "alias");
    fs::create_directory_symlink("../../outside", dest / "deep/out");
    const auto result = extract_tar_xz_members(
        archive, dest, {{"out/file", {}}, {"alias/file", {}}, {"deep/out/f", {}}});
    EXPECT_THAT(result.written, ElementsAre("alias/file"));
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_THAT(result.failed[0].reason, HasSubstr("leads outside"));
    EXPECT_EQ(read_file(dest / "real/file"), "fine");
    EXPECT_THAT(list_tree(outside), IsEmpty());
}

TEST_F(ExtractHardeningTest, FileInTheWayOfADirectoryIsRefused) {
    write_tar(archive, {{"a/b", "x"}});
    write_file(dest / "a", "a file");
    const auto result = extract_tar_xz_members(archive, dest, {{"a/b", {}}});
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_THAT(result.failed[0].reason, HasSubstr("not a directory"));
}

TEST_F(ExtractHardeningTest, DamagedArchivesFailWithoutLeavingAPartialFile) {
    write_tar(archive, {{"small", "ok"}, {"big", testing::random_bytes(1 << 20, 3)}});
    const std::string good = read_file(archive);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    const Case cases[] = {{"truncated", good.substr(0, good.size() * 3 / 4)},
                          {"corrupt", flipped},
                          {"not xz", "plain text, not an archive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dest);
        write_file(archive, c.bytes);
        try {
            extract_tar_xz_members(archive, dest, {{"big", {}}});
            ADD_FAILURE() << "no error";
        } catch (const ArchiveError& e) {
            EXPECT_THAT(e.message(), HasSubstr(archive.string()));
        }
        EXPECT_FALSE(fs::exists(dest / "big"));
        expect_no_temporaries();
    }
}

TEST_F(ExtractHardeningTest, DestinationThatCannotBeCreatedIsAUserError) {
    write_tar(archive, {{"a", "x"}});
    write_file(tmp / "file", "");
    try {
        extract_tar_xz_members(archive, tmp / "file/dest", {{"a", {}}});
        ADD_FAILURE() << "no error";
    } catch (const DestinationError& e) {
        EXPECT_THAT(e.message(), HasSubstr((tmp / "file/dest").string()));
        EXPECT_THAT(e.message(), HasSubstr("Not a directory"));
        EXPECT_FALSE(e.cause()) << "a user error must not end in a system error";
    }
}

// Runs an extraction in a child (which may lower its limits or privileges)
// and reports its outcome as the child's status: 0 for a DestinationError
// whose message reads `reason`, 1 for success, 2 for another failure.
int extract_in_child(const std::function<void()>& prepare, const fs::path& archive,
                     const fs::path& dest, const std::vector<WantedMember>& wanted,
                     const std::string& reason) {
    return testing::run_in_child([&] {
        prepare();
        try {
            extract_tar_xz_members(archive, dest, wanted);
            return 1;
        } catch (const DestinationError& e) {
            return e.message().find(reason) != std::string::npos ? 0 : 2;
        } catch (...) {
            return 2;
        }
    });
}

TEST_F(ExtractHardeningTest, ReadOnlyDestinationIsAUserError) {
    write_tar(archive, {{"a", "x"}, {"sub/b", "y"}});
    fs::create_directories(dest);
    fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // Permissions do not bind root: the child gives up its privileges first.
    fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    fs::permissions(archive, fs::perms::others_read, fs::perm_options::add);
    const auto drop_root = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    };
    for (const char* member : {"a", "sub/b"})
        EXPECT_EQ(extract_in_child(drop_root, archive, dest, {{member, {}}}, "Permission denied"),
                  0)
            << member;
    EXPECT_THAT(list_tree(dest), IsEmpty());
}

// The two archive formats, each with its own extraction path: tar.xz written
// on the reading thread, 7z written on a thread of its own.
enum class Format { TarXz, SevenZip };

// An archive of `files` (name, content) in `format`, and the extraction of
// all of them from it into `dest`.
struct FormatCase {
    Format format;
    const char* name;

    fs::path make(const fs::path& dir,
                  const std::vector<std::pair<std::string, std::string>>& files) const {
        fs::create_directories(dir);
        if (format == Format::TarXz) {
            std::vector<testing::TestEntry> entries;
            for (const auto& [name, content] : files) entries.push_back({name, content});
            write_tar(dir / "payload.tar.xz", entries);
            return dir / "payload.tar.xz";
        }
        std::string names;
        for (const auto& [name, content] : files) {
            write_file(dir / "tree" / name, content);
            names += " " + testing::shell_quote(name);
        }
        testing::run_command("cd " + testing::shell_quote(dir / "tree") + " && 7zz a -bso0 -bsp0 " +
                             testing::shell_quote(dir / "payload.7z") + names);
        return dir / "payload.7z";
    }

    ExtractResult extract(const fs::path& archive, const fs::path& dest,
                          const std::vector<std::string>& names,
                          const ProgressFunction& progress = {}) const {
        if (format == Format::SevenZip) return extract_7z_archive(archive, dest, progress);
        std::vector<WantedMember> wanted;
        for (const auto& name : names) wanted.push_back({name, std::nullopt});
        return extract_tar_xz_members(archive, dest, wanted, progress);
    }
};
const FormatCase FORMATS[] = {{Format::TarXz, "tar.xz"}, {Format::SevenZip, "7z"}};

TEST_F(ExtractHardeningTest, FullDiskIsAUserErrorAndLeavesNoPartialFile) {
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        const fs::path dir = tmp / format.name;
        const fs::path archive = format.make(dir, {{"big", std::string(256 * 1024, 'b')}});
        write_file(dest / "big", "the old content");
        const int outcome = testing::run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing
            const struct rlimit limit = {64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                format.extract(archive, dest, {"big"});
                return 1;
            } catch (const DestinationError& e) {
                return e.message().find("too large") != std::string::npos ? 0 : 2;
            } catch (...) {
                return 2;
            }
        });
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(read_file(dest / "big"), "the old content");
        expect_no_temporaries();
    }
}

TEST_F(ExtractHardeningTest, CtrlCLeavesTheOldFileAndTheNextRunConverges) {
    const std::string content = testing::random_bytes(3 << 20, 4);
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive =
            format.make(tmp / format.name, {{"a", "first"}, {"big", content}, {"c", "last"}});
        write_file(dest / "big", "the old content");
        brix::install_interrupt_handler();
        std::uint64_t seen = 0;
        EXPECT_THROW(format.extract(archive, dest, {"a", "big", "c"},
                                    [&](std::uint64_t bytes) {
                                        seen += bytes;
                                        if (seen > (1 << 20)) std::raise(SIGINT);
                                    }),
                     brix::UserBreak);
        brix::reset_interrupt_for_tests();
        EXPECT_EQ(read_file(dest / "big"), "the old content");
        expect_no_temporaries();

        const auto result = format.extract(archive, dest, {"a", "big", "c"});
        EXPECT_THAT(result.failed, IsEmpty());
        EXPECT_EQ(read_file(dest / "big"), content);
        EXPECT_EQ(read_file(dest / "c"), "last");
        EXPECT_THAT(list_tree(dest), ElementsAre("a", "big", "c"));
    }
}

TEST_F(ExtractHardeningTest, ParentSwappedForALinkMidwayFailsTheNextFileInsteadOfEscaping) {
    const std::string big = testing::random_bytes(2 << 20, 5);
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive = format.make(
            tmp / format.name, {{"bin/first", big}, {"bin/second", "next"}, {"top", "last"}});
        bool swapped = false;
        // While the first file's data comes, bin is moved away and a link to
        // a directory outside takes its place.
        const auto result =
            format.extract(archive, dest, {"bin/first", "bin/second", "top"}, [&](std::uint64_t) {
                if (swapped || !fs::exists(dest / "bin")) return;
                fs::rename(dest / "bin", dest / "bin.moved");
                fs::create_directory_symlink(outside, dest / "bin");
                swapped = true;
            });
        ASSERT_TRUE(swapped);
        EXPECT_THAT(list_tree(outside), IsEmpty());
        ASSERT_EQ(result.failed.size(), 1u);
        EXPECT_EQ(result.failed[0].name, "bin/second");
        EXPECT_THAT(result.failed[0].reason, HasSubstr("leads outside"));
        EXPECT_EQ(read_file(dest / "top"), "last");
        // The file being written stays with its directory, wherever that went.
        EXPECT_EQ(read_file(dest / "bin.moved/first"), big);
        fs::remove(dest / "bin");
        fs::remove_all(dest / "bin.moved");
    }
}

TEST_F(ExtractHardeningTest, TemporariesOfEarlierRunsGoWhenTheirTargetIsWritten) {
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive =
            format.make(tmp / format.name, {{"sub/a.dll", "new a"}, {"b.dll", "new b"}});
        const std::vector<std::string> stale = {".a.dll.0123456789.valdex-part",
                                                ".a.dll.abcdefghij.valdex-part"};
        for (const std::string& name : stale) write_file(dest / "sub" / name, "half written");
        write_file(dest / ".b.dll.0123456789.valdex-part", "half written");
        // Not ours to remove: a temporary of a file not in the archive, a file
        // merely named like one, and one that a live run is still writing.
        write_file(dest / "sub/.other.0123456789.valdex-part", "another run");
        write_file(dest / "sub/a.dll.0123456789.valdex-part", "not a temporary");
        const brix::os::Directory sub = brix::os::Directory::open(dest / "sub");
        brix::os::File live = sub.create_file(".a.dll.livelivell.valdex-part");

        const auto result = format.extract(archive, dest, {"sub/a.dll", "b.dll"});
        EXPECT_THAT(result.failed, IsEmpty());
        EXPECT_THAT(list_tree(dest),
                    ElementsAre("b.dll", "sub", "sub/.a.dll.livelivell.valdex-part",
                                "sub/.other.0123456789.valdex-part", "sub/a.dll",
                                "sub/a.dll.0123456789.valdex-part"));
        EXPECT_EQ(read_file(dest / "sub/a.dll"), "new a");
    }
}

}  // namespace
}  // namespace valdex
