#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"

namespace fs = std::filesystem;

namespace valdex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::list_tree;
using testing::read_file;
using testing::shell_quote;
using testing::TempDir;
using testing::write_file;

class SevenZipExtractTest : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path tree = tmp / "tree";
    fs::path archive = tmp / "payload.7z";
    fs::path dest = tmp / "dest";

    void SetUp() override {
        write_file(tree / "bin/tool", testing::random_bytes(200'000, 5));
        write_file(tree / "share/caf\xc3\xa9.txt", "non-ASCII name");
        write_file(tree / "empty", "");
        fs::last_write_time(tree / "bin/tool",
                            fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000))));
        fs::create_directories(tmp / "outside");
        fs::create_directory_symlink(tmp / "outside", tree / "link");
        // -snl stores the link as a link, as a hostile archive would.
        testing::run_command("cd " + shell_quote(tree) + " && 7zz a -snl -bso0 -bsp0 " +
                             shell_quote(archive) + " bin share empty link");
    }
};

TEST_F(SevenZipExtractTest, UnpacksRegularFilesAndRefusesLinks) {
    std::uint64_t progressed = 0;
    const auto result =
        extract_7z_archive(archive, dest, [&](std::uint64_t bytes) { progressed += bytes; });
    EXPECT_THAT(result.written,
                ::testing::UnorderedElementsAre("bin/tool", "share/caf\xc3\xa9.txt", "empty"));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].name, "link");
    EXPECT_THAT(result.failed[0].reason, HasSubstr("symbolic link"));
    EXPECT_EQ(read_file(dest / "bin/tool"), read_file(tree / "bin/tool"));
    EXPECT_EQ(read_file(dest / "share/caf\xc3\xa9.txt"), "non-ASCII name");
    EXPECT_EQ(fs::last_write_time(dest / "bin/tool"), fs::last_write_time(tree / "bin/tool"));
    EXPECT_EQ(progressed, 200'000u + 14u);
    EXPECT_THAT(list_tree(dest),
                ElementsAre("bin", "bin/tool", "empty", "share", "share/caf\xc3\xa9.txt"));
}

TEST_F(SevenZipExtractTest, DamagedOrMissingArchiveIsAnArchiveError) {
    fs::resize_file(archive, fs::file_size(archive) - 40);
    EXPECT_THROW(extract_7z_archive(archive, dest), ArchiveError);
    EXPECT_THROW_THAT(extract_7z_archive(tmp / "absent.7z", dest), ArchiveError,
                      [&](const ArchiveError& e) {
                          EXPECT_THAT(e.message(), HasSubstr("absent.7z"));
                          EXPECT_THAT(brix::error_text(e.cause()), HasSubstr("No such file"));
                      });
}

}  // namespace
}  // namespace valdex
