// The room check before any work: the place it looks at, block rounding,
// and the refusals' messages.
#include "brix/room/room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/expect_throw.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <limits>

#include "brix/errors/user_error.h"
#include "brix/os/utf8_path.h"

namespace brix {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using valdex::testing::TempDir;

TEST(FormatBytesTest, UnitsAndRoundingDirections) {
    struct Case {
        std::uint64_t bytes;
        std::string up, down;
    };
    const std::uint64_t MB = 1024 * 1024;
    // Units step by 1024 and one decimal shows below ten units; up rounds toward more, down toward
    // less. 1025 bytes is 1.001 KB, so 1.1 KB up and 1.0 KB down; 10239 bytes rounds up to a whole
    // 10 KB; the largest 64-bit value is one byte short of 16 EB.
    const Case cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {1023, "1023 bytes", "1023 bytes"},
        {1024, "1.0 KB", "1.0 KB"},
        {1025, "1.1 KB", "1.0 KB"},
        {10 * 1024 - 1, "10 KB", "9.9 KB"},
        {40 * MB, "40 MB", "40 MB"},
        {638 * MB + 1, "639 MB", "638 MB"},
        {1024 * MB * 3 / 2, "1.5 GB", "1.5 GB"},
        {std::numeric_limits<std::uint64_t>::max(), "16 EB", "15 EB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_bytes(c.bytes, true), c.up) << c.bytes;
        EXPECT_EQ(format_bytes(c.bytes, false), c.down) << c.bytes;
    }
}

TEST(RoomTest, LooksAtTheNearestExistingDirectory) {
    const TempDir tmp;
    // The nearest existing ancestor is the temporary directory itself, and nothing is created on
    // the way to it.
    const Room room(tmp.path() / "not" / "there" / "yet");
    EXPECT_EQ(room.directory(), tmp.path());
    EXPECT_TRUE(room.writable());
    EXPECT_NO_THROW(room.check_writable());
    EXPECT_FALSE(fs::exists(tmp.path() / "not")) << "looking made something";
}

TEST(RoomTest, FilesTakeWholeBlocks) {
    const TempDir tmp;
    const Room room(tmp.path());
    const std::uint64_t block = room.block_size();
    ASSERT_GT(block, 0u);
    // Footprints round up to whole blocks: 0 bytes take none, 1 byte a whole block, one byte over
    // a block two.
    EXPECT_EQ(room.footprint(0), 0u);
    EXPECT_EQ(room.footprint(1), block);
    EXPECT_EQ(room.footprint(block), block);
    EXPECT_EQ(room.footprint(block + 1), 2 * block);
}

TEST(RoomTest, RefusalsNameThePlaceAndTheReason) {
    const TempDir tmp;
    valdex::testing::write_file(tmp.path() / "file", "x");
    // The nearest existing path is a regular file, so the room is unwritable and is named after
    // that file.
    const Room below_file(tmp.path() / "file" / "dest");
    EXPECT_FALSE(below_file.writable());
    EXPECT_THROW_THAT(
        below_file.check_writable(), UserError,
        "Cannot write to " + os::path_utf8(tmp.path() / "file") + ": it is not a directory");

    const Room room(tmp.path());
    EXPECT_TRUE(room.holds(0));
    // The size needed in the message is rounded up, so the largest value shows as 16 EB.
    EXPECT_FALSE(room.holds(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_THROW_THAT(
        room.check_holds(std::numeric_limits<std::uint64_t>::max()), UserError,
        HasSubstr("Not enough free space in " + os::path_utf8(tmp.path()) + ": 16 EB needed, "));
}

}  // namespace
}  // namespace brix
