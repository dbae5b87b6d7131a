#include "brix/digest/file_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace brix::filetools {
namespace {

namespace fs = std::filesystem;

TEST(FileTimeTest, NanosecondsBecomeUtcMicrosecondsRoundedDown) {
    struct Case {
        std::int64_t ns;
        const char* iso;
    };
    const Case cases[] = {
        {1'700'000'000'123'456'789, "2023-11-14T22:13:20.123456+00:00"},
        {0, "1970-01-01T00:00:00+00:00"},
        {999, "1970-01-01T00:00:00+00:00"},
        {-1, "1969-12-31T23:59:59.999999+00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(time_ns_to_utc_datetime(c.ns).isoformat(), c.iso) << c.ns;
}

TEST(FileTimeTest, FileMtimeIsReadToTheMicrosecond) {
    const fs::path path =
        fs::temp_directory_path() / ("file_time_test_" + std::to_string(::getpid()));
    std::ofstream(path) << "x";
    const auto ns = std::chrono::nanoseconds(1'700'000'000'123'456'789);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_time(ns)));
    EXPECT_EQ(get_file_utc_mtime(path).isoformat(), "2023-11-14T22:13:20.123456+00:00");
    fs::remove(path);
    EXPECT_THROW(get_file_utc_mtime(path), fs::filesystem_error);
}

// Sets TZ for one test and restores the previous zone afterwards.
class ZoneTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin"))
            << "the tzdata package is missing";
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        LocalTimeZone reread;  // makes the C library read the restored zone
    }
    std::optional<std::string> saved_;
};

TEST_F(ZoneTest, OffsetFollowsDaylightSavingAtEachInstant) {
    const LocalTimeZone zone;
    const DateTime summer = DateTime::from_fields(2024, 7, 1, 10, 0, 0, 120000, 0);
    const DateTime winter = DateTime::from_fields(2024, 1, 15, 10, 0, 0, 0, 0);
    EXPECT_EQ(zone.to_local(summer).isoformat(' '), "2024-07-01 12:00:00.120000+02:00");
    EXPECT_EQ(zone.to_local(winter).isoformat(' '), "2024-01-15 11:00:00+01:00");
    // The change happens at 01:00 UTC on the last Sunday of March.
    const std::int64_t change = DateTime::from_fields(2024, 3, 31, 1).utc_us() / 1'000'000;
    EXPECT_EQ(zone.offset_at(change - 1), 3600);
    EXPECT_EQ(zone.offset_at(change), 7200);
}

}  // namespace
}  // namespace brix::filetools
