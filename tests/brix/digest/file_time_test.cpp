/*
 * Checks conversion between os::FileTime, held as seconds plus nanoseconds, and DateTime. UTC
 * conversion truncates toward earlier time at the microsecond. to_file_time reverses it in a given
 * LocalTimeZone, and get_file_utc_mtime reads a file's modification time. ZoneTest sets TZ for
 * each test and restores it afterwards, so offsets and daylight saving follow the named zone.
 * Construct a LocalTimeZone only after use_zone has run.
 */
#include "brix/digest/file_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace brix::filetools {
namespace {

namespace fs = std::filesystem;

TEST(FileTimeTest, FileTimesBecomeUtcMicrosecondsRoundedDown) {
    struct Case {
        os::FileTime time;
        const char* iso;
    };
    // {0, 999} shows truncation: 999 ns is under one microsecond, so it gives .000000. {-1,
    // 999'999'999} is 1 ns before the epoch, and rounding down gives one microsecond before it,
    // which is 23:59:59.999999 and not midnight.
    const Case cases[] = {
        {{1'700'000'000, 123'456'789}, "2023-11-14T22:13:20.123456+00:00"},
        {{0, 0}, "1970-01-01T00:00:00+00:00"},
        {{0, 999}, "1970-01-01T00:00:00+00:00"},
        {{-1, 999'999'999}, "1969-12-31T23:59:59.999999+00:00"},
        // Far beyond what a count of nanoseconds holds (1677 to 2262).
        {{10'413'792'000, 0}, "2300-01-01T00:00:00+00:00"},
        {{253'402'300'799, 999'999'000}, "9999-12-31T23:59:59.999999+00:00"},
        {{-62'135'596'800, 0}, "0001-01-01T00:00:00+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_time_to_utc_datetime(c.time).isoformat(), c.iso) << c.time.seconds;
        // Every expected string carries +00:00, so the round trip must not depend on the local
        // zone.
        const os::FileTime back = to_file_time(*DateTime::parse_iso(c.iso), LocalTimeZone());
        // Only microseconds are compared, because the nanoseconds below one microsecond are lost
        // in the first conversion.
        EXPECT_EQ(back.microseconds(), c.time.microseconds()) << c.iso;
    }
}

TEST(FileTimeTest, FileMtimeIsReadToTheMicrosecond) {
    const valdex::testing::TempDir tmp;
    const fs::path path = tmp / "file";
    std::ofstream(path) << "x";
    const auto ns = std::chrono::nanoseconds(1'700'000'000'123'456'789);
    // The time is set with nanosecond precision through file_clock, so the read must drop 789 ns
    // to give .123456.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_time(ns)));
    EXPECT_EQ(get_file_utc_mtime(path).isoformat(), "2023-11-14T22:13:20.123456+00:00");
    fs::remove(path);
    // Once the file is removed, reading its time must throw rather than return a default.
    EXPECT_THROW(get_file_utc_mtime(path), fs::filesystem_error);
}

// Sets TZ for one test and restores the previous zone afterwards.
class ZoneTest : public testing::Test {
  protected:
    void SetUp() override { use_zone("Europe/Berlin"); }
    void use_zone(const std::string& name) {
        ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/" + name)) << "the tzdata package is missing";
        // saved_ is filled at most once, by the first call that finds TZ set.
        if (const char* tz = std::getenv("TZ"); tz && !saved_) saved_ = tz;
        setenv("TZ", name.c_str(), 1);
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

TEST_F(ZoneTest, TimeWithoutOffsetIsLocalTime) {
    struct Case {
        const char* zone;
        const char* local;
        const char* utc;
    };
    // Kolkata's local 14:07:09.25 minus 5:30 gives 08:37:09.25 UTC. On the spring-change day,
    // 03:30 in Berlin already uses +2, giving 01:30 UTC. The 1850 case expects an offset of
    // -4:56:02.
    const Case cases[] = {
        {"Asia/Kolkata", "2024-03-05 14:07:09.25", "2024-03-05T08:37:09.250000+00:00"},
        {"Europe/Berlin", "2024-07-01 12:00:00", "2024-07-01T10:00:00+00:00"},
        {"Europe/Berlin", "2024-01-15 11:00:00", "2024-01-15T10:00:00+00:00"},
        // The first hour after the spring change, and one long before 1970.
        {"Europe/Berlin", "2024-03-31 03:30:00", "2024-03-31T01:30:00+00:00"},
        {"America/New_York", "1850-06-01 00:00:00", "1850-06-01T04:56:02+00:00"},
    };
    for (const Case& c : cases) {
        // Switches TZ before the LocalTimeZone is built, so that zone reads the new setting.
        use_zone(c.zone);
        const LocalTimeZone zone;
        const os::FileTime time = to_file_time(*DateTime::parse_iso(c.local), zone);
        EXPECT_EQ(file_time_to_utc_datetime(time).isoformat(), c.utc) << c.zone << " " << c.local;
        // A time with an offset means that instant in any zone.
        EXPECT_EQ(to_file_time(*DateTime::parse_iso(c.utc), zone), time);
    }
}

}  // namespace
}  // namespace brix::filetools
