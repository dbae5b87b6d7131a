#include "brix/digest/file_time.h"

#include <chrono>
#include <ctime>

#include "brix/errors/error.h"

namespace brix::filetools {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

DateTime time_ns_to_utc_datetime(std::int64_t time_ns) {
    return DateTime::from_utc_us(floor_div(time_ns, 1000), 0);
}

DateTime get_file_utc_mtime(const std::filesystem::path& filename) {
    const auto written =
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(filename));
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch());
    return time_ns_to_utc_datetime(ns.count());
}

LocalTimeZone::LocalTimeZone() {
#ifdef _WIN32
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
    return static_cast<int>(wall.wall_us / 1'000'000 - utc_seconds);
#else
    if (localtime_r(&t, &local) == nullptr)
        throw ValueError("no local time for " + std::to_string(utc_seconds) +
                         " seconds since the epoch");
    return static_cast<int>(local.tm_gmtoff);
#endif
}

DateTime LocalTimeZone::to_local(const DateTime& time) const {
    const std::int64_t utc_us = time.utc_us();
    return DateTime::from_utc_us(utc_us, offset_at(floor_div(utc_us, 1'000'000)));
}

}  // namespace brix::filetools
