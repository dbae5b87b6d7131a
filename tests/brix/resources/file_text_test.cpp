#include "brix/resources/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace brix::resources {
namespace {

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
    for (const auto& c : cases) {
        const fs::path file = tmp / "file";
        write_file_text(file, c.content);
        EXPECT_EQ(read_file_text(file), c.content) << c.name;
    }
    // A /proc file reports no size, yet has content.
    EXPECT_NE(read_file_text("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(FileTextTest, FailuresNameTheFile) {
    const valdex::testing::TempDir tmp;
    const fs::path missing = tmp / "missing";
    try {
        read_file_text(missing);
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), missing);
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(read_file_text(tmp.path()), fs::filesystem_error);  // a directory
    EXPECT_THROW(write_file_text(tmp / "no" / "file", "x"), fs::filesystem_error);
}

}  // namespace
}  // namespace brix::resources
