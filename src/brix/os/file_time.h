// A file's time: seconds and nanoseconds since 1970-01-01 UTC. It holds any
// time of the years 1 to 9999 (and far beyond), unlike a single count of
// nanoseconds, which a 64-bit integer holds only for 1677 to 2262. File
// systems have narrower limits of their own; they clamp, we do not.
#pragma once

#include <compare>
#include <cstdint>

namespace brix::os {

struct FileTime {
    std::int64_t seconds = 0;       // may be negative: before 1970
    std::uint32_t nanoseconds = 0;  // 0 to 999,999,999

    // The time `microseconds` after the epoch (negative: before it).
    static FileTime from_microseconds(std::int64_t microseconds);
    // Microseconds since the epoch, the nanoseconds below a microsecond dropped
    // (towards the past).
    std::int64_t microseconds() const;

    auto operator<=>(const FileTime&) const = default;
};

}  // namespace brix::os
