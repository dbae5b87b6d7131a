// Modification times of files as date-times, in UTC or in the local zone.
#pragma once

#include <cstdint>
#include <filesystem>

#include "brix/value/value.h"

namespace brix::filetools {

// The UTC date-time (offset 0) of `time_ns` nanoseconds since the epoch, to
// the microsecond; the sub-microsecond rest is dropped, not rounded.
DateTime time_ns_to_utc_datetime(std::int64_t time_ns);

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
};

}  // namespace brix::filetools
