/*
 * Checks that read_file_text returns exactly the bytes write_file_text stored, for empty, binary,
 * CRLF and large content, and that failures raise filesystem_error naming the path.
 */
#include "brix/resources/file_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace brix::resources {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

TEST(FileTextTest, ReadsWhatWasWrittenWhateverTheFileSaysOfItsSize) {
    const valdex::testing::TempDir tmp;
    struct Case {
        std::string name;
        std::string content;
    };
    const Case cases[] = {
        {"empty", ""},
        {"short", "a\r\nb"},
        {"binary", std::string("\0\xff\n", 3)},
        {"larger than a read buffer", std::string(200'000, 'x') + "end"},
    };
    // All cases reuse one file, so the 3-byte binary case written after the 4-byte "a\r\nb" also
    // shows that writing truncates; "\r\n" coming back unchanged shows no newline translation.
    for (const auto& c : cases) {
        const fs::path file = tmp / "file";
        write_file_text(file, c.content);
        EXPECT_EQ(read_file_text(file), c.content) << c.name;
    }
    // A /proc file reports no size, yet has content.
    EXPECT_THAT(read_file_text("/proc/self/status"), HasSubstr("Name:"));
}

TEST(FileTextTest, FailuresNameTheFile) {
    const valdex::testing::TempDir tmp;
    const fs::path missing = tmp / "missing";
    EXPECT_THROW_THAT(read_file_text(missing), fs::filesystem_error,
                      [&](const fs::filesystem_error& e) {
                          EXPECT_EQ(e.path1(), missing);
                          EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
                      });
    EXPECT_THROW(read_file_text(tmp.path()), fs::filesystem_error);  // a directory
    // The parent directory "no" does not exist, and writing does not create it.
    EXPECT_THROW(write_file_text(tmp / "no" / "file", "x"), fs::filesystem_error);
}

}  // namespace
}  // namespace brix::resources
