/*
 * Builds a real 7zz archive of a large random file, a non-ASCII text file, an empty file and a
 * directory symlink pointing out of the tree, then extracts it. Regular files must arrive with
 * their content and mtime, while the link is refused and reported in failed. The callback's
 * reports must follow the archive's order. UpdateProgressCallback must turn those reports into one
 * advance per finished member. Damaged or missing archives must raise ArchiveError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/child_process.h"
#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/sevenzip_callback.h"

namespace fs = std::filesystem;

namespace valdex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::list_tree;
using testing::read_file;
using testing::shell_quote;
using ::testing::StartsWith;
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
        // A fixed mtime, 1'600'000'000 seconds, that extraction must carry over; it is compared
        // after extracting.
        fs::last_write_time(tree / "bin/tool",
                            fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000))));
        fs::create_directories(tmp / "outside");
        // A link leading out of the tree: the extractor must refuse it rather than create it.
        fs::create_directory_symlink(tmp / "outside", tree / "link");
        // -snl stores the link as a link, as a hostile archive would.
        testing::run_command("cd " + shell_quote(tree) + " && 7zz a -snl -bso0 -bsp0 " +
                             shell_quote(archive) + " bin share empty link");
    }
};

// Every report of an extraction, as one line each.
struct RecordingCallback : ExtractCallback {
    std::vector<std::string> reports;
    // Sums report_update over all members and is never reset, so each "end" line shows a running
    // total: 200000 after bin/tool, then 200000 + 14 = 200014 after the 14-byte text file.
    std::uint64_t decoded = 0;

    void report_start_preparation() override { reports.push_back("preparation"); }
    void report_start(std::string_view path, std::uint64_t bytes) override {
        reports.push_back("start " + std::string(path) + " " + std::to_string(bytes));
    }
    void report_update(std::uint64_t bytes) override { decoded += bytes; }
    void report_end(std::string_view path, std::uint64_t bytes) override {
        reports.push_back("end " + std::string(path) + " " + std::to_string(bytes) + " after " +
                          std::to_string(decoded));
    }
    void report_warning(std::string_view message) override {
        reports.push_back("warning " + std::string(message));
    }
    void report_postprocess() override { reports.push_back("postprocess"); }
};

TEST_F(SevenZipExtractTest, UnpacksRegularFilesAndRefusesLinks) {
    RecordingCallback callback;
    // The refused link shows up in failed with its reason instead of aborting the extraction with
    // an exception.
    const auto result = extract_7z_archive(archive, dest, &callback);
    EXPECT_THAT(result.written,
                ::testing::UnorderedElementsAre("bin/tool", "share/caf\xc3\xa9.txt", "empty"));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].name, "link");
    EXPECT_THAT(result.failed[0].reason, HasSubstr("symbolic link"));
    EXPECT_EQ(read_file(dest / "bin/tool"), read_file(tree / "bin/tool"));
    EXPECT_EQ(read_file(dest / "share/caf\xc3\xa9.txt"), "non-ASCII name");
    EXPECT_EQ(fs::last_write_time(dest / "bin/tool"), fs::last_write_time(tree / "bin/tool"));
    // 7zz stores empty files first, then the others, then the link.
    EXPECT_THAT(callback.reports,
                ElementsAre("preparation", "start empty 0", "end empty 0 after 0",
                            "start bin/tool 200000", "end bin/tool 200000 after 200000",
                            StartsWith("warning link: it is a symbolic link"),
                            "start share/caf\xc3\xa9.txt 14",
                            "end share/caf\xc3\xa9.txt 14 after 200014", "postprocess"));
    // There is no "link" entry: the refused member leaves nothing behind in dest.
    EXPECT_THAT(list_tree(dest),
                ElementsAre("bin", "bin/tool", "empty", "share", "share/caf\xc3\xa9.txt"));
}

// Advances happen only at report_end: by the member's bytes (4096) when bytes_as_steps is set,
// otherwise by 1. Preparation, updates, warnings and postprocess advance nothing.
TEST(UpdateProgressCallbackTest, AdvancesOncePerFinishedMemberByItsBytesOrByOne) {
    for (const bool bytes_as_steps : {true, false}) {
        std::vector<std::int64_t> advances;
        UpdateProgressCallback callback([&](std::int64_t advance) { advances.push_back(advance); },
                                        bytes_as_steps);
        callback.report_start_preparation();
        callback.report_start("a.dll", 4096);
        callback.report_update(1000);
        callback.report_update(3096);
        callback.report_warning("b: a symbolic link");
        EXPECT_THAT(advances, ::testing::IsEmpty());
        callback.report_end("a.dll", 4096);
        callback.report_postprocess();
        EXPECT_THAT(advances, ElementsAre(bytes_as_steps ? 4096 : 1)) << bytes_as_steps;
    }
}

TEST_F(SevenZipExtractTest, DamagedOrMissingArchiveIsAnArchiveError) {
    // Cutting off the last 40 bytes damages the archive, and this must surface as ArchiveError
    // rather than any other exception type.
    fs::resize_file(archive, fs::file_size(archive) - 40);
    EXPECT_THROW(extract_7z_archive(archive, dest), ArchiveError);
    // For a missing archive, the message names the file, and cause() carries the system error,
    // whose text is checked.
    EXPECT_THROW_THAT(extract_7z_archive(tmp / "absent.7z", dest), ArchiveError,
                      [&](const ArchiveError& e) {
                          EXPECT_THAT(e.message(), HasSubstr("absent.7z"));
                          EXPECT_THAT(brix::error_text(e.cause()), HasSubstr("No such file"));
                      });
}

}  // namespace
}  // namespace valdex
