/*
 * Converts between file timestamps and DateTime values, in UTC or in the local time zone.
 * LocalTimeZone asks the C library for the offset at each instant, so offsets follow clock
 * changes, and to_file_time uses it to turn a local wall time back into a UTC instant. Whole
 * seconds are split off with floor division, so times before the epoch keep a non-negative
 * fraction.
 */
#include "brix/digest/file_time.h"

#include <ctime>

#include "brix/errors/error.h"
#include "brix/os/file.h"

namespace brix::filetools {

namespace {

// Rounds towards negative infinity, unlike C++ '/', which truncates: floor_div(-1500000, 1000000)
// is -2, not -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

DateTime file_time_to_utc_datetime(os::FileTime time) {
    // An offset of 0 makes the result a UTC time.
    return DateTime::from_utc_us(time.microseconds(), 0);
}

DateTime get_file_utc_mtime(const std::filesystem::path& filename) {
    return file_time_to_utc_datetime(os::file_status(filename).modified);
}

LocalTimeZone::LocalTimeZone() {
#ifdef _WIN32
    // Loads the zone settings once at construction so later local-time calls use them.
    _tzset();
#else
    tzset();
#endif
}

int LocalTimeZone::offset_at(std::int64_t utc_seconds) const {
    const std::time_t t = static_cast<std::time_t>(utc_seconds);
    std::tm local{};
#ifdef _WIN32
    // No tm_gmtoff here: the offset is the local reading minus the UTC one.
    if (localtime_s(&local, &t) != 0)
        throw ValueError("no local time for " + std::to_string(utc_seconds) +
                         " seconds since the epoch");
    const DateTime wall =
        DateTime::from_fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
    // The local reading's seconds minus the instant's seconds is the offset, e.g. 3600 for a zone
    // an hour east of UTC.
    return static_cast<int>(wall.wall_us / 1'000'000 - utc_seconds);
#else
    if (localtime_r(&t, &local) == nullptr)
        throw ValueError("no local time for " + std::to_string(utc_seconds) +
                         " seconds since the epoch");
    // tm_gmtoff is the offset in seconds east of UTC.
    return static_cast<int>(local.tm_gmtoff);
#endif
}

DateTime LocalTimeZone::to_local(const DateTime& time) const {
    const std::int64_t utc_us = time.utc_us();
    return DateTime::from_utc_us(utc_us, offset_at(floor_div(utc_us, 1'000'000)));
}

std::int64_t LocalTimeZone::local_to_utc_seconds(std::int64_t wall_seconds) const {
    // The offset at the wall time read as UTC is off by at most one clock
    // change; the offset at the instant that gives is the right one.
    const std::int64_t guess = wall_seconds - offset_at(wall_seconds);
    return wall_seconds - offset_at(guess);
}

os::FileTime to_file_time(const DateTime& time, const LocalTimeZone& zone) {
    // When offset_seconds tests true the instant is already known and used directly; otherwise
    // wall_us is resolved through zone.
    if (time.offset_seconds) return os::FileTime::from_microseconds(time.utc_us());
    const std::int64_t wall_seconds = floor_div(time.wall_us, 1'000'000);
    // Always in [0, 999999] thanks to floor_div, and added back after the whole seconds are
    // converted, since offsets are whole seconds: -1.5 s gives -2 seconds plus 500000 µs.
    const std::int64_t fraction_us = time.wall_us - wall_seconds * 1'000'000;
    return os::FileTime::from_microseconds(zone.local_to_utc_seconds(wall_seconds) * 1'000'000 +
                                           fraction_us);
}

}  // namespace brix::filetools
