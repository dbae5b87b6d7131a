/*
 * Exercises TarArchive on .tar.xz archives. extract writes only the wanted members under dest and
 * leaves other files there alone. It applies a requested mtime or keeps the archive's, and keeps
 * modes. It reports progress in bytes, lists unfound requests by index, takes the first of
 * duplicate members and stops reading once every wanted member is written. Further cases cover
 * archives made by GNU tar and xz, names composed by libarchive, xxh64 hashes of written bytes,
 * and refusing to replace a directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "brix/digest/hash.h"
#include "brix/os/file.h"
#include "support/child_process.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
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
using ::testing::Pair;
using testing::read_file;
using testing::TempDir;
using ::testing::UnorderedElementsAre;
using testing::write_file;
using testing::write_tar;

// Reads the mtime as seconds plus nanoseconds, so the checks below compare sub-second and pre-1970
// times exactly.
brix::os::FileTime mtime_of(const fs::path& file) {
    return brix::os::file_status(file).modified;
}

class TarXzExtractTest : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path archive = tmp / "payload.tar.xz";
    fs::path dest = tmp / "dest";
};

TEST_F(TarXzExtractTest, TakesOnlyWantedMembersWithTheirTimesAndModes) {
    write_tar(archive, {{"bin/tool", "#!/bin/sh\n", EntryKind::File, 0755},
                        {"lib/a.so", "library a"},
                        {"lib/b.so", "library b"},
                        {"share/doc/readme.txt", "read me"}});
    write_file(dest / "unlisted.txt", "keep me");
    write_file(dest / "lib/a.so", "an older version");
    std::uint64_t progressed = 0;
    // Each wanted name maps to an optional {seconds, nanoseconds} mtime. nullopt keeps the
    // archive's own mtime, 1'700'000'000, TestEntry's default.
    const ExtractResult result =
        TarArchive(ArchiveType::TarXz, archive)
            .extract(dest,
                     {{"share/doc/readme.txt", {{1'700'000'000, 123'456'789}}},
                      {"bin/tool", {{-2, 500'000'000}}},
                      {"lib/a.so", std::nullopt}},
                     [&](std::uint64_t bytes) { progressed += bytes; });

    // written follows archive order (bin, lib, share), not request order (share, bin, lib).
    EXPECT_THAT(result.written, ElementsAre("bin/tool", "lib/a.so", "share/doc/readme.txt"));
    EXPECT_THAT(result.failed, IsEmpty());
    EXPECT_THAT(result.missing, IsEmpty());
    EXPECT_EQ(read_file(dest / "lib/a.so"), "library a");
    EXPECT_EQ(read_file(dest / "share/doc/readme.txt"), "read me");
    EXPECT_FALSE(fs::exists(dest / "lib/b.so"));
    EXPECT_EQ(read_file(dest / "unlisted.txt"), "keep me");
    // Only wanted members count: "#!/bin/sh\n" 10 + "library a" 9 + "read me" 7 = 26, and
    // lib/b.so's 9 bytes are left out.
    EXPECT_EQ(progressed, 10u + 9u + 7u);
    // Nanoseconds are kept; a time before 1970 too; none given keeps the archive's.
    EXPECT_EQ(mtime_of(dest / "share/doc/readme.txt"),
              (brix::os::FileTime{1'700'000'000, 123'456'789}));
    EXPECT_EQ(mtime_of(dest / "bin/tool"), (brix::os::FileTime{-2, 500'000'000}));
    EXPECT_EQ(mtime_of(dest / "lib/a.so"), (brix::os::FileTime{1'700'000'000, 0}));
    // Mode 0755 gives bin/tool owner execute; lib/a.so keeps TestEntry's default 0644.
    EXPECT_NE(fs::status(dest / "bin/tool").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(dest / "lib/a.so").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_THAT(testing::list_tree(dest),
                ElementsAre("bin", "bin/tool", "lib", "lib/a.so", "share", "share/doc",
                            "share/doc/readme.txt", "unlisted.txt"));
}

TEST_F(TarXzExtractTest, ReportsMissingMembersInRequestOrderAndTakesTheFirstOfDuplicates) {
    // "./a" normalizes to "a", so two members share the name "a" and the first, holding "first",
    // is the one taken.
    write_tar(archive, {{"./a", "first"}, {"b", "bee"}, {"a", "second"}});
    const ExtractResult result =
        TarArchive(ArchiveType::TarXz, archive)
            .extract(dest, {{"zz", {}}, {"a", {}}, {"c/d", {}}, {"a", {}}});
    EXPECT_THAT(result.written, ElementsAre("a"));
    // These are indices into the request list: "zz" at 0 and "c/d" at 2. The repeated request "a"
    // at 3 is met by the same member, which is written once.
    EXPECT_THAT(result.missing, ElementsAre(0u, 2u));  // "zz", "c/d"
    EXPECT_EQ(read_file(dest / "a"), "first");
}

TEST_F(TarXzExtractTest, NothingWantedOnlyOpensTheArchive) {
    write_tar(archive, {{"a", "x"}});
    EXPECT_THAT(TarArchive(ArchiveType::TarXz, archive).extract(dest, {}).written, IsEmpty());
    // With nothing wanted, dest is not even created, yet the archive is still opened, as the throw
    // for the absent archive shows.
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_THROW(TarArchive(ArchiveType::TarXz, tmp / "absent.tar.xz").extract(dest, {}),
                 ArchiveError);
}

TEST_F(TarXzExtractTest, StopsReadingOnceEveryWantedMemberIsTaken) {
    // Everything after the wanted member is cut off: it is never read.
    write_tar(archive, {{"first", "wanted"}, {"big", testing::random_bytes(2 << 20, 1)}});
    // 2 MiB of random bytes barely compress, so halving the file cuts into "big"; extraction
    // succeeds only if reading stops after "first".
    fs::resize_file(archive, fs::file_size(archive) / 2);
    EXPECT_THAT(TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"first", {}}}).written,
                ElementsAre("first"));
    EXPECT_EQ(read_file(dest / "first"), "wanted");
}

TEST_F(TarXzExtractTest, NonAsciiNamesMatch) {
    write_tar(archive, {{"caf\xc3\xa9/\xe2\x82\xac.txt", "euro"}});
    const auto result = TarArchive(ArchiveType::TarXz, archive)
                            .extract(dest, {{"caf\xc3\xa9/\xe2\x82\xac.txt", {}}});
    EXPECT_THAT(result.missing, IsEmpty());
    EXPECT_EQ(read_file(dest / "caf\xc3\xa9/\xe2\x82\xac.txt"), "euro");
}

// libarchive hands the names of pax archives that mark them as UTF-8 over
// composed: a decomposed wanted name still finds its member, and the file
// gets the wanted name, byte for byte.
TEST_F(TarXzExtractTest, NameComposedByTheReaderIsWrittenUnderTheWantedName) {
    const std::string decomposed = "cafe\xcc\x81.txt";
    write_tar(archive, {{decomposed, "accent"}});
    // The decomposed name is requested, and the file must appear under exactly those bytes, not
    // under the reader's composed form.
    const auto result = TarArchive(ArchiveType::TarXz, archive).extract(dest, {{decomposed, {}}});
    EXPECT_THAT(result.written, ElementsAre(decomposed));
    EXPECT_THAT(testing::list_tree(dest), ElementsAre(decomposed));
}

TEST_F(TarXzExtractTest, ReadsArchivesOfTheSystemTools) {
    // GNU tar members named "./x", xz on one thread and in small blocks on two.
    write_file(tmp / "tree/bin/tool", testing::random_bytes(300'000, 2));
    write_file(tmp / "tree/lib/data.bin", std::string(500'000, 'z'));
    const std::string tar = "tar -C " + testing::shell_quote(tmp / "tree") +
                            " --format=gnu -cf - ./bin/tool ./lib/data.bin | xz ";
    // -T1 gives one xz block, while -T2 with 64 KiB blocks splits the stream into many blocks;
    // both must decode.
    for (const std::string xz_options : {"-6 -T1", "-1 -T2 --block-size=65536"}) {
        SCOPED_TRACE(xz_options);
        // Clears the first run's output so that the second iteration checks only its own
        // extraction.
        fs::remove_all(dest);
        testing::run_command(tar + xz_options + " > " + testing::shell_quote(archive));
        const auto result = TarArchive(ArchiveType::TarXz, archive)
                                .extract(dest, {{"lib/data.bin", {}}, {"bin/tool", {}}});
        EXPECT_THAT(result.written, ElementsAre("bin/tool", "lib/data.bin"));
        EXPECT_EQ(read_file(dest / "bin/tool"), read_file(tmp / "tree/bin/tool"));
        EXPECT_EQ(read_file(dest / "lib/data.bin"), read_file(tmp / "tree/lib/data.bin"));
    }
}

// The hashes a later check takes instead of reading the files back: those of
// the bytes written, and none for a file with holes, whose written bytes are
// not its whole content.
TEST_F(TarXzExtractTest, HashesOfTheWrittenBytesAndNoneForAFileWithHoles) {
    const fs::path src = tmp / "src";
    write_file(src / "plain", "plain content");
    write_file(src / "holes", "");
    // A 1 MiB hole followed by "tail", which tar --sparse stores as a sparse member.
    fs::resize_file(src / "holes", 1 << 20);
    { std::ofstream(src / "holes", std::ios::app) << "tail"; }
    testing::run_command("tar -C " + testing::shell_quote(src) + " --sparse -cJf " +
                         testing::shell_quote(archive) + " plain holes");
    const auto result =
        TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"plain", {}}, {"holes", {}}});
    EXPECT_THAT(result.written, ElementsAre("plain", "holes"));
    // Only "plain" gets an entry; the sparse "holes" gets none, though its content is still
    // written correctly.
    ASSERT_EQ(result.written_content.size(), 1u);
    const WrittenContent& plain = result.written_content.at(0);  // "plain"
    EXPECT_EQ(plain.xxh64, brix::digest::new_hash("xxh64", "plain content").hexdigest());
    struct stat st {};
    ASSERT_EQ(stat((dest / "plain").c_str(), &st), 0);
    // The identity is the device and inode numbers from stat, tying the hash to the file actually
    // written.
    EXPECT_EQ(plain.file, (FileIdentity{st.st_dev, st.st_ino}));
    EXPECT_EQ(read_file(dest / "holes"), read_file(src / "holes"));
}

TEST_F(TarXzExtractTest, ExistingDirectoryUnderAMemberNameIsRefused) {
    write_tar(archive, {{"a", "x"}, {"b", "y"}});
    fs::create_directories(dest / "a/inner");
    const auto result =
        TarArchive(ArchiveType::TarXz, archive).extract(dest, {{"a", {}}, {"b", {}}});
    // The existing directory at dest/a makes member "a" fail with a reason. "b" is still written,
    // and the directory keeps its content.
    EXPECT_THAT(result.written, ElementsAre("b"));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_THAT(result.failed[0].reason, HasSubstr("is a directory"));
    EXPECT_TRUE(fs::is_directory(dest / "a/inner"));
}

}  // namespace
}  // namespace valdex
