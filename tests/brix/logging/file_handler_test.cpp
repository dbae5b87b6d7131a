/*
 * Tests FileHandler directly on files in a temporary directory that each test gets fresh. Mode 'a'
 * appends and 'w' truncates, delay postpones opening until the first record, and an encoding
 * changes the bytes written. Bad constructor arguments throw brix::Error naming the fault. The
 * fixture sets the root to INFO so the info records reach the handlers each test adds.
 */
#include "brix/logging/file_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brix/errors/error.h"
#include "brix/logging/adapter.h"
#include "capture.h"
#include "support/expect_throw.h"
#include "support/temp_dir.h"

namespace brix::logging {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

class FileHandlerTest : public testing::LoggingTest {
  protected:
    void SetUp() override {
        LoggingTest::SetUp();
        root_logger().set_level(INFO);
    }
    static std::string read(const fs::path& file) {
        // Binary mode compares the exact bytes written, with no newline translation on read.
        std::ifstream in(file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    valdex::testing::TempDir tmp;
    // dir is initialised from tmp, which is declared first and so is constructed first.
    fs::path dir = tmp.path();
};

TEST_F(FileHandlerTest, AppendsOrTruncatesByMode) {
    const auto file = dir / "app.log";
    { std::ofstream(file) << "old\n"; }
    auto handler = std::make_shared<FileHandler>(file);
    root_logger().add_handler(handler);
    get_logger("fh").info("new %d", 1);
    EXPECT_EQ(read(file), "old\nnew 1\n");
    // Position 10 is "old\n" (4 bytes) plus "new 1\n" (6 bytes), so it counts the bytes already in
    // the file.
    EXPECT_EQ(handler->position(), 10u);
    handler->close();
    EXPECT_FALSE(handler->is_open());

    root_logger().clear_handlers();
    root_logger().add_handler(std::make_shared<FileHandler>(file, "w"));
    get_logger("fh").info("fresh");
    EXPECT_EQ(read(file), "fresh\n");
}

TEST_F(FileHandlerTest, DelayOpensAtTheFirstRecord) {
    const auto file = dir / "delayed.log";
    // The fourth argument turns on delay, so constructing the handler must not create the file.
    auto handler = std::make_shared<FileHandler>(file, "a", std::nullopt, true);
    EXPECT_FALSE(fs::exists(file));
    root_logger().add_handler(handler);
    get_logger("fh").info("first");
    EXPECT_EQ(read(file), "first\n");
}

TEST_F(FileHandlerTest, EncodingChangesTheBytes) {
    const auto file = dir / "latin.log";
    root_logger().add_handler(std::make_shared<FileHandler>(file, "a", "latin-1"));
    get_logger("fh").info("caf\xc3\xa9");
    // The two input bytes are written as a single byte in the chosen encoding.
    EXPECT_EQ(read(file), "caf\xe9\n");
    // A character the encoding lacks is reported, not thrown at the caller.
    EXPECT_NO_THROW(get_logger("fh").info("\xe2\x82\xac"));
    // The failure goes to the stream the fixture set with set_error_report_stream.
    EXPECT_THAT(errors.str(), HasSubstr("cannot encode the text at byte 0 as 'latin-1'"));
}

TEST_F(FileHandlerTest, BadArgumentsAreErrorsNamingThem) {
    struct Case {
        fs::path file;
        const char* mode;
        std::optional<std::string> encoding;
        std::string expected;
    };
    const Case cases[] = {
        {dir / "x.log", "r", std::nullopt,
         "unsupported mode 'r' for log file '" + (dir / "x.log").string() + "' (use 'a' or 'w')"},
        {dir / "x.log", "a", "no-such-encoding", "unknown encoding 'no-such-encoding'"},
        {dir / "missing" / "x.log", "a", std::nullopt,
         "cannot open log file '" + (dir / "missing" / "x.log").string() +
             "': No such file or directory"},
    };
    for (const auto& c : cases) {
        // Each failure happens in the constructor: the mode is checked, then the encoding, then
        // the open.
        EXPECT_THROW_THAT(FileHandler handler(c.file, c.mode, c.encoding), brix::Error, c.expected);
    }
}

}  // namespace
}  // namespace brix::logging
