/*
 * Converts between FileTime and a signed count of microseconds, rounding towards the past.
 */
#include "brix/os/file_time.h"

namespace brix::os {

FileTime FileTime::from_microseconds(std::int64_t microseconds) {
    std::int64_t seconds = microseconds / 1'000'000;
    std::int64_t rest = microseconds % 1'000'000;
    if (rest < 0) {  // floor division: the sub-second part stays positive
        rest += 1'000'000;
        --seconds;
    }
    // For example, -1 µs gives seconds -1, rest 999,999 and nanoseconds 999,999,000.
    return {seconds, static_cast<std::uint32_t>(rest * 1000)};
}

std::int64_t FileTime::microseconds() const {
    return seconds * 1'000'000 + nanoseconds / 1000;
}

}  // namespace brix::os
