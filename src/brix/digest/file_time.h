// Modification times of files as date-times, in UTC or in the local zone,
// and date-times as file times.
#pragma once

#include <cstdint>
#include <filesystem>

#include "brix/os/file_time.h"
#include "brix/value/value.h"

namespace brix::filetools {

// The UTC date-time (offset 0) of `time`, to the microsecond; the
// sub-microsecond rest is dropped, not rounded.
DateTime file_time_to_utc_datetime(os::FileTime time);

// The modification time of `filename` as a UTC date-time. Throws
// std::filesystem::filesystem_error when the file can't be queried.
DateTime get_file_utc_mtime(const std::filesystem::path& filename);

// The machine's local time zone, with its daylight-saving rules.
class LocalTimeZone {
  public:
    // Reads the zone setting (the TZ variable or the system's zone) now.
    LocalTimeZone();
    // The zone's offset from UTC, in seconds, at `utc_seconds` after the epoch.
    int offset_at(std::int64_t utc_seconds) const;
    // The instant `time` as a date-time with the offset this zone has at that
    // instant (a `time` without offset counts as UTC).
    DateTime to_local(const DateTime& time) const;
    // Seconds since the epoch of the local wall-clock time `wall_seconds`
    // (seconds since 1970-01-01 00:00 on that clock). A time that a clock
    // change skips or repeats is taken with the offset found first.
    std::int64_t local_to_utc_seconds(std::int64_t wall_seconds) const;
};

// The instant `time` as a file time. A date-time without an offset is a
// local time of `zone`.
os::FileTime to_file_time(const DateTime& time, const LocalTimeZone& zone);

}  // namespace brix::filetools
