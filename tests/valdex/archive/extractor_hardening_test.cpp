// What an archive or a destination can do to the engine: links, unsafe
// names, damaged archives, read-only and full destinations, Ctrl+C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "brix/os/directory.h"
#include "brix/os/replacement_file.h"
#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "test_archives.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/member_file.h"
#include "valdex/archive/sevenzip_callback.h"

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
using ::testing::UnorderedElementsAreArray;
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
    const auto result =
        TarArchive(ArchiveType::TarXz, archive)
            .extract(dest, {{"link", {}}, {"dir", {}}, {"hard", {}}, {"dev", {}}, {"plain", {}}});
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
        EXPECT_THROW_THAT(
            TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"a", {}}, {name, {}}}),
            brix::UserError,
            [&](const brix::UserError& e) { EXPECT_THAT(e.message(), HasSubstr(name)); })
            << name;
    }
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(tmp / "escaped"));
}

TEST_F(ExtractHardeningTest, ArchiveMemberWithDotDotIsNeverTaken) {
    write_tar(archive, {{"../x", "evil"}, {"x", "good"}});
    const auto result = TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"x", {}}});
    EXPECT_THAT(result.written, ElementsAre("x"));
    EXPECT_EQ(read_file(dest / "x"), "good");
    EXPECT_FALSE(fs::exists(tmp / "x"));
}

TEST_F(ExtractHardeningTest, FileInTheWayOfADirectoryIsRefused) {
    write_tar(archive, {{"a/b", "x"}});
    write_file(dest / "a", "a file");
    const auto result = TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"a/b", {}}});
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_THAT(result.failed[0].reason, HasSubstr("not a directory"));
}

TEST_F(ExtractHardeningTest, DamagedArchivesFailWithoutLeavingAPartialFile) {
    const std::vector<testing::TestEntry> entries = {{"small", "ok"},
                                                     {"big", testing::random_bytes(1 << 20, 3)}};
    for (const ArchiveType compression : {ArchiveType::TarXz, ArchiveType::TarZstd}) {
        const bool zstd = compression == ArchiveType::TarZstd;
        SCOPED_TRACE(zstd ? "zstd" : "xz");
        if (zstd)
            testing::write_tar_zst(archive, entries);
        else
            write_tar(archive, entries);
        const std::string good = read_file(archive);
        struct Case {
            const char* what;
            std::string bytes;
            const char* reason;
        };
        std::string flipped = good;
        flipped[flipped.size() / 2] ^= 0x55;
        // Frames are independent: a file cut between two of them decodes
        // without fault, and the tar reader finds its member cut short.
        std::size_t boundary = 0;
        while (zstd && boundary < good.size() * 3 / 4)
            boundary +=
                ZSTD_findFrameCompressedSize(good.data() + boundary, good.size() - boundary);
        std::vector<Case> cases = {
            {"truncated", good.substr(0, good.size() * 3 / 4), "runcated"},
            {"corrupt", flipped, "corrupt"},
            {"not compressed", "plain text, not an archive", zstd ? "not in the zstd format" : ""},
        };
        if (zstd) cases.push_back({"cut between frames", good.substr(0, boundary), "runcated"});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fs::remove_all(dest);
            write_file(archive, c.bytes);
            EXPECT_THROW_THAT(TarArchive(compression, archive).extract(dest, {{"big", {}}}),
                              ArchiveError, [&](const ArchiveError& e) {
                                  EXPECT_THAT(e.message(), HasSubstr(archive.string()));
                                  EXPECT_THAT(e.message(), HasSubstr(c.reason));
                              });
            EXPECT_FALSE(fs::exists(dest / "big"));
            expect_no_temporaries();
        }
    }
}

TEST_F(ExtractHardeningTest, DestinationThatCannotBeCreatedIsAUserError) {
    write_tar(archive, {{"a", "x"}});
    write_file(tmp / "file", "");
    EXPECT_THROW_THAT(
        TarArchive(ArchiveType::TarXz, archive).extract(tmp / "file/dest", {{"a", {}}}),
        DestinationError, [&](const DestinationError& e) {
            EXPECT_THAT(e.message(), HasSubstr((tmp / "file/dest").string()));
            EXPECT_THAT(e.message(), HasSubstr("Not a directory"));
            EXPECT_FALSE(e.cause()) << "a user error must not end in a system error";
        });
}

// The archive formats, each with its own extraction path: tar.xz and tar.zst
// (each with its own decoder) written on the reading thread, 7z written on a
// thread of its own.
enum class Format { TarXz, TarZst, SevenZip };

// An archive of `files` (name, content) in `format`, and the extraction of
// all of them from it into `dest`.
struct FormatCase {
    Format format;
    const char* name;

    fs::path make(const fs::path& dir,
                  const std::vector<std::pair<std::string, std::string>>& files) const {
        fs::create_directories(dir);
        if (format != Format::SevenZip) {
            std::vector<testing::TestEntry> entries;
            for (const auto& [name, content] : files) entries.push_back({name, content});
            if (format == Format::TarZst) {
                testing::write_tar_zst(dir / "payload.tar.zst", entries);
                return dir / "payload.tar.zst";
            }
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

    // The 7z extraction's reports of decoded data, as the tar engine's progress.
    struct BlockProgress : ExtractCallback {
        explicit BlockProgress(const ProgressFunction& progress) : progress(progress) {}
        void report_update(std::uint64_t bytes) override {
            if (progress) progress(static_cast<std::int64_t>(bytes));
        }
        const ProgressFunction& progress;
    };

    ExtractResult extract(const fs::path& archive, const fs::path& dest,
                          const std::vector<std::string>& names,
                          const ProgressFunction& progress = {}) const {
        if (format == Format::SevenZip) {
            BlockProgress blocks(progress);
            return extract_7z_archive(archive, dest, &blocks);
        }
        std::vector<WantedMember> wanted;
        for (const auto& name : names) wanted.push_back({name, std::nullopt});
        return TarArchive(compression(), archive).extract(dest, wanted, progress);
    }

    ArchiveType compression() const {
        return format == Format::TarZst ? ArchiveType::TarZstd : ArchiveType::TarXz;
    }

    // The extraction of the `listed` files, each of at most its listed size.
    ExtractResult extract_listed(const fs::path& archive, const fs::path& dest,
                                 const std::vector<WantedMember>& listed) const {
        if (format == Format::SevenZip) return extract_7z_archive(archive, dest, {}, listed);
        return TarArchive(compression(), archive).extract(dest, listed);
    }
};
const FormatCase FORMATS[] = {
    {Format::TarXz, "tar.xz"}, {Format::SevenZip, "7z"}, {Format::TarZst, "tar.zst"}};

// A link where a member's directory goes, whether it leads outside, inside
// or nowhere, is replaced by a real directory: what it leads to is never
// written to, so no file can come to count as installed through a link.
TEST_F(ExtractHardeningTest, ParentLinksAreReplacedByDirectoriesNeverFollowed) {
    const std::vector<std::string> names = {"out/file", "alias/file", "deep/out/f", "gone/f"};
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive = format.make(
            tmp / format.name,
            {{names[0], "one"}, {names[1], "two"}, {names[2], "three"}, {names[3], "four"}});
        fs::create_directories(dest / "real");
        fs::create_directories(dest / "deep");
        fs::create_directory_symlink(outside, dest / "out");
        fs::create_directory_symlink("real", dest / "alias");
        fs::create_directory_symlink("../../outside", dest / "deep/out");
        fs::create_directory_symlink(tmp / "nowhere", dest / "gone");
        const auto result = format.extract(archive, dest, names);
        EXPECT_THAT(result.written, UnorderedElementsAreArray(names));
        EXPECT_THAT(result.failed, IsEmpty());
        EXPECT_THAT(list_tree(dest),
                    ElementsAre("alias", "alias/file", "deep", "deep/out", "deep/out/f", "gone",
                                "gone/f", "out", "out/file", "real"));
        for (const char* dir : {"out", "alias", "deep/out", "gone"})
            EXPECT_FALSE(fs::is_symlink(dest / dir)) << dir;
        EXPECT_EQ(read_file(dest / "alias/file"), "two");
        EXPECT_THAT(list_tree(outside), IsEmpty());
        EXPECT_FALSE(fs::exists(tmp / "nowhere"));
    }
}

// A member larger than its listed size is refused by its header, before a
// byte is written; the file in its place keeps its old content.
TEST_F(ExtractHardeningTest, MemberLargerThanListedIsRefused) {
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive = format.make(
            tmp / format.name, {{"big", std::string(100'000, 'b')}, {"fits", "0123456789"}});
        write_file(dest / "big", "old");
        const auto result =
            format.extract_listed(archive, dest, {{"big", {}, 10}, {"fits", {}, 10}});
        EXPECT_THAT(result.written, ElementsAre("fits"));
        ASSERT_EQ(result.failed.size(), 1u);
        EXPECT_EQ(result.failed[0].name, "big");
        EXPECT_THAT(result.failed[0].reason,
                    HasSubstr("gives it 100000 bytes, more than the 10 bytes listed"));
        EXPECT_EQ(read_file(dest / "big"), "old");
        EXPECT_EQ(read_file(dest / "fits"), "0123456789");
        expect_no_temporaries();
    }
}

// The sparse member: 1 TiB by its header, four bytes listed.
TEST_F(ExtractHardeningTest, SparseMemberOfATebibyteListedAsFourBytesIsRefused) {
    write_tar(archive, {{"huge", "data", EntryKind::Sparse}, {"after", "fine"}});
    const auto result =
        TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"huge", {}, 4}, {"after", {}, 4}});
    EXPECT_THAT(result.written, ElementsAre("after"));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_THAT(result.failed[0].reason, HasSubstr("gives it 1099511627776 bytes"));
    EXPECT_THAT(list_tree(dest), ElementsAre("after"));
}

// A 7z archive may hold only what the manifest lists.
TEST_F(ExtractHardeningTest, SevenZipMemberNotListedIsRefused) {
    const fs::path archive = FORMATS[1].make(tmp / "7z", {{"listed", "yes"}, {"extra", "no"}});
    const auto result =
        extract_7z_archive(archive, dest, {}, std::vector<WantedMember>{{"listed", {}, 3}});
    EXPECT_THAT(result.written, ElementsAre("listed"));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].reason, "extra: it is not listed in the manifest");
    EXPECT_THAT(list_tree(dest), ElementsAre("listed"));
}

// The last gate, whatever a header said: data beyond the limit is never
// written, and a file declared larger is never put in place.
TEST_F(ExtractHardeningTest, MemberFileNeverGrowsBeyondItsLimit) {
    struct Case {
        const char* what;
        std::uint64_t offset;
        std::size_t size;
        std::optional<std::uint64_t> declared;
    };
    const Case cases[] = {{"data past the limit", 8, 4, std::nullopt},
                          {"data at an offset near 2^64", UINT64_MAX - 1, 4, std::nullopt},
                          {"declared past the limit", 0, 4, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dest / "f", "old");
        EXPECT_THROW(
            {
                DestinationTree tree(dest);
                MemberFile file(tree.prepare_file("f"), false, "f", 10);
                file.write("01234567", 8, 0);
                file.write("89ab", c.size, c.offset);
                file.commit(c.declared, std::nullopt);
            },
            MemberRefused);
        EXPECT_EQ(read_file(dest / "f"), "old");
        expect_no_temporaries();
    }
    DestinationTree tree(dest);
    MemberFile exact(tree.prepare_file("f"), false, "f", 10);
    exact.write("0123456789", 10, 0);
    exact.commit(10, std::nullopt);
    EXPECT_EQ(read_file(dest / "f"), "0123456789");
}

// A file whose bytes do not hash to the listed value is never put in place,
// whichever way its blocks came; holes count as the zeros they read as.
TEST_F(ExtractHardeningTest, MemberFileIsPutInPlaceOnlyWithItsListedContent) {
    const auto xxh64 = [](const std::string& content) {
        return brix::digest::new_hash("xxh64", content).hexdigest();
    };
    struct Block {
        std::string data;
        std::uint64_t offset;
    };
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        std::optional<std::uint64_t> declared;
        std::string listed;  // the content whose hash is listed
        bool in_place;
    };
    const std::string holes = "ab" + std::string(510, '\0') + "cd" + std::string(10, '\0');
    const Case cases[] = {
        {"in one piece, as listed", {{"abcd", 0}}, std::nullopt, "abcd", true},
        {"in one piece, other bytes", {{"abcd", 0}}, std::nullopt, "abce", false},
        {"cut short", {{"abc", 0}}, std::nullopt, "abcd", false},
        {"with holes, as listed", {{"ab", 0}, {"cd", 512}}, holes.size(), holes, true},
        {"with holes, other bytes", {{"ab", 0}, {"cd", 512}}, holes.size(), "ab" + holes, false},
        {"blocks that overlap", {{"abcd", 0}, {"cd", 2}}, std::nullopt, "abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dest / "f", "old");
        const auto write = [&] {
            DestinationTree tree(dest);
            MemberFile file(tree.prepare_file("f"), false, "f", 1024, xxh64(c.listed));
            for (const Block& block : c.blocks)
                file.write(block.data.data(), block.data.size(), block.offset);
            return file.commit(c.declared, std::nullopt);
        };
        if (c.in_place) {
            const auto written = write();
            EXPECT_EQ(read_file(dest / "f"), c.listed);
            // Only a file without holes is known by the hash of what was written.
            EXPECT_EQ(written.has_value(), c.blocks.size() == 1);
        } else {
            EXPECT_THROW_THAT(write(), MemberRefused, [&](const MemberRefused& e) {
                EXPECT_THAT(e.message(), HasSubstr("f: its content"));
            });
            EXPECT_EQ(read_file(dest / "f"), "old");
        }
        expect_no_temporaries();
    }
}

// Runs `format`'s extraction of `names` in a child, which may first lower
// its limits or privileges with `prepare`, and returns what it wrote and
// what failed as lines "written NAME" and "failed NAME: REASON", or the
// error that ended the extraction as "error MESSAGE".
std::vector<std::string> extract_in_child(const FormatCase& format, const fs::path& archive,
                                          const fs::path& dest,
                                          const std::vector<std::string>& names,
                                          const std::function<void()>& prepare,
                                          const fs::path& report) {
    const int status = testing::run_in_child([&] {
        std::ofstream out(report);  // before giving up privileges
        prepare();
        try {
            const ExtractResult result = format.extract(archive, dest, names);
            for (const auto& name : result.written) out << "written " << name << "\n";
            for (const auto& failure : result.failed)
                out << "failed " << failure.name << ": " << failure.reason << "\n";
        } catch (const brix::Error& e) {
            out << "error " << e.message() << "\n";
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    std::istringstream in(read_file(report));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A member that can't be written (a directory without write permission, a
// file size limit standing in for a full disk) fails alone: the members
// after it are still written, and it leaves no temporary file and keeps the
// old content in its place.
TEST_F(ExtractHardeningTest, AMemberThatCannotBeWrittenFailsAloneAndTheOthersAreWritten) {
    // Permissions do not bind root: the child gives up its privileges first.
    const auto drop_root = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    };
    const auto limit_file_size = [] {
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    fs::permissions(tmp.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        const fs::path dir = tmp / format.name;
        const fs::path archive = format.make(dir, {{"a", "first"},
                                                   {"locked/b", "in a locked directory"},
                                                   {"locked/sub/c", "below it"},
                                                   {"big", std::string(256 * 1024, 'b')},
                                                   {"z", "last"}});
        fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::permissions(archive, fs::perms::others_read, fs::perm_options::add);
        fs::remove_all(dest);
        fs::create_directories(dest / "locked");
        write_file(dest / "big", "the old content");
        fs::permissions(dest, fs::perms::all);
        fs::permissions(dest / "big", fs::perms::all);
        fs::permissions(dest / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
        const std::vector<std::string> names{"a", "locked/b", "locked/sub/c", "big", "z"};

        EXPECT_THAT(extract_in_child(format, archive, dest, names, drop_root, tmp / "report"),
                    ElementsAre("failed locked/b: Cannot write " + (dest / "locked/b").string() +
                                    ": Permission denied",
                                HasSubstr("failed locked/sub/c: "), "written a", "written big",
                                "written z"));
        EXPECT_THAT(read_file(dest / "big"), std::string(256 * 1024, 'b'));

        write_file(dest / "big", "the old content");
        EXPECT_THAT(
            extract_in_child(format, archive, dest, names, limit_file_size, tmp / "report"),
            ElementsAre("failed big: Cannot write " + (dest / "big").string() + ": File too large",
                        "written a", "written locked/b", "written locked/sub/c", "written z"));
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

TEST_F(ExtractHardeningTest, ParentSwappedForALinkMidwayIsMadeADirectoryAgainNeverFollowed) {
    const std::string big = testing::random_bytes(2 << 20, 5);
    for (const FormatCase& format : FORMATS) {
        SCOPED_TRACE(format.name);
        fs::remove_all(dest);
        const fs::path archive = format.make(
            tmp / format.name, {{"bin/first", big}, {"bin/second", "next"}, {"top", "last"}});
        bool swapped = false;
        // While the first file's data comes, bin is moved away and a link to
        // a directory outside takes its place. The writer makes bin on its
        // own thread, maybe only after the decoder has reported the whole
        // first file; waiting here holds the decoder at the first file.
        const auto result =
            format.extract(archive, dest, {"bin/first", "bin/second", "top"}, [&](std::uint64_t) {
                if (swapped) return;
                for (int waited_ms = 0; !fs::exists(dest / "bin") && waited_ms < 10000; ++waited_ms)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                fs::rename(dest / "bin", dest / "bin.moved");
                fs::create_directory_symlink(outside, dest / "bin");
                swapped = true;
            });
        ASSERT_TRUE(swapped);
        EXPECT_THAT(list_tree(outside), IsEmpty());
        EXPECT_THAT(result.failed, IsEmpty());
        // The next file's directory is a real one again, in the link's place.
        EXPECT_FALSE(fs::is_symlink(dest / "bin"));
        EXPECT_EQ(read_file(dest / "bin/second"), "next");
        EXPECT_EQ(read_file(dest / "top"), "last");
        // The file being written stays with its directory, wherever that went.
        EXPECT_EQ(read_file(dest / "bin.moved/first"), big);
        fs::remove_all(dest / "bin");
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
