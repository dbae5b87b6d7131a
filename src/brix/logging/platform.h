// Operating-system services the facility needs beyond thread and process ids
// (declared in record.h).
#pragma once

#include <ctime>

namespace brix::logging {

// The local calendar time of `seconds` since the epoch.
std::tm local_time(std::time_t seconds);
// The UTC calendar time of `seconds` since the epoch.
std::tm utc_time(std::time_t seconds);
// Seconds since the epoch of the calendar time `fields`, read as UTC or as
// local time (then whether summer time applies is worked out); fields out of
// range are carried over (the 32nd of a month is the next month's 1st).
std::time_t calendar_seconds(std::tm fields, bool utc);

}  // namespace brix::logging
