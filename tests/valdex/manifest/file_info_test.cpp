/*
 * Tests GetFileInfo, which reads a file's size, content hash and modification time, and
 * ContentHash. The fixture pins TZ to Europe/Berlin for each test and restores it afterwards, so
 * local offsets are fixed on every machine. file_written_at writes a file, then sets its
 * modification time to a known instant for GetFileInfo to read.
 */
#include "valdex/manifest/file_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "brix/digest/hash.h"
#include "support/temp_dir.h"

namespace valdex {
namespace {

namespace fs = std::filesystem;

class GetFileInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin"))
            << "the tzdata package is missing";
        // saved_tz_ stays empty when TZ was unset, and TearDown then unsets TZ instead of setting
        // it to an empty value.
        if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
    }
    void TearDown() override {
        if (saved_tz_)
            setenv("TZ", saved_tz_->c_str(), 1);
        else
            unsetenv("TZ");
        brix::filetools::LocalTimeZone reread;  // makes the C library read the restored zone
    }

    fs::path file_written_at(const char* name, const std::string& content,
                             const brix::DateTime& when) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, before the timestamp is
        // set, so the write cannot move the mtime afterwards.
        std::ofstream(path, std::ios::binary) << content;
        const std::chrono::sys_time<std::chrono::microseconds> instant{
            std::chrono::microseconds(when.utc_us())};
        fs::last_write_time(path, std::chrono::file_clock::from_sys(instant));
        return path;
    }

    valdex::testing::TempDir tmp_;
    // Declared after tmp_, so the temporary directory exists before its path is taken.
    fs::path dir_ = tmp_.path();
    std::optional<std::string> saved_tz_;
};

// 10:00 UTC reads back as 12:00+02:00 in summer and as 11:00 with offset 3600 in winter: each
// mtime takes the offset in force at its own instant.
TEST_F(GetFileInfoTest, MtimeCarriesTheLocalOffsetOfItsOwnInstant) {
    const GetFileInfo get_file_info;
    const fs::path summer = file_written_at(
        "summer", "abc", brix::DateTime::from_fields(2024, 7, 1, 10, 0, 0, 123456, 0));
    const fs::path winter =
        file_written_at("winter", "", brix::DateTime::from_fields(2024, 1, 15, 10, 0, 0, 0, 0));
    const FileInfo s = get_file_info(summer);
    EXPECT_EQ(s.mtime.isoformat(' '), "2024-07-01 12:00:00.123456+02:00");
    EXPECT_EQ(s.size, 3);
    EXPECT_EQ(s.hash, brix::digest::new_hash("xxh64", "abc").hexdigest());
    EXPECT_EQ(get_file_info(winter),
              (FileInfo{0, "ef46db3751d8e999",
                        brix::DateTime::from_fields(2024, 1, 15, 11, 0, 0, 0, 3600)}));
    EXPECT_EQ(get_file_info(summer), s);
    EXPECT_THROW(get_file_info(dir_ / "missing"), fs::filesystem_error);
}

// A hash is kept as its 64 bits only when it is written the one way the
// packer writes digests; it must still compare and write back exactly like
// the text it was read from, as the manifest's strings did.
TEST(ContentHashTest, ComparesAndWritesBackLikeItsText) {
    struct Case {
        const char* text;
        bool digest;
    };
    // Only sixteen lowercase hex digits give a digest. Read as a C string, the last entry stops at
    // its NUL, so it is the same 15 characters as the fifth entry and compares equal to it.
    const Case cases[] = {
        {"ef46db3751d8e999", true},
        {"000000000000000a", true},
        {"0000000000000000", true},
        {"EF46DB3751D8E999", false},
        {"ef46db3751d8e99", false},
        {"ef46db3751d8e9990", false},
        {"ef46db3751d8e99g", false},
        {"", false},
        {"h", false},
        {"ef46db3751d8e99\0", false},
    };
    for (const Case& c : cases) {
        const ContentHash hash(c.text);
        EXPECT_EQ(hash.text(), c.text);
        EXPECT_EQ(hash.digest().has_value(), c.digest) << c.text;
        // Equality follows the text exactly, against raw text and another ContentHash alike.
        for (const Case& other : cases) {
            EXPECT_EQ(hash == other.text, std::string_view(c.text) == other.text)
                << c.text << " against " << other.text;
            EXPECT_EQ(hash == ContentHash(other.text), std::string_view(c.text) == other.text)
                << c.text << " against " << other.text;
        }
    }
    // The digest is the hex value read as a number: ff gives 255.
    EXPECT_EQ(ContentHash("00000000000000ff").digest(), 0xffu);
    EXPECT_EQ(ContentHash(), "");
    EXPECT_FALSE(ContentHash() == "0000000000000000");

    // Other text is owned by each copy; a moved-from hash is the empty text.
    ContentHash odd("not a digest");
    ContentHash copy = odd;
    ContentHash moved = std::move(odd);
    copy = moved;
    moved = ContentHash("ef46db3751d8e999");
    EXPECT_EQ(copy, "not a digest");
    EXPECT_EQ(moved, "ef46db3751d8e999");
    EXPECT_EQ(odd, "");
}

}  // namespace
}  // namespace valdex
