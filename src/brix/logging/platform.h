// Operating-system services the facility needs beyond thread and process ids
// (declared in record.h).
#pragma once

#include <ctime>

namespace brix::logging {

// Whether each write to a file opened for appending lands whole at its end,
// also among other processes' writes (POSIX); the Windows C library seeks
// to the end first, so another process may write in between.
#ifdef _WIN32
inline constexpr bool APPENDS_ARE_WHOLE = false;
#else
inline constexpr bool APPENDS_ARE_WHOLE = true;
#endif

// The local calendar time of `seconds` since the epoch.
std::tm local_time(std::time_t seconds);
// The UTC calendar time of `seconds` since the epoch.
std::tm utc_time(std::time_t seconds);
// Seconds since the epoch of the calendar time `fields`, read as UTC or as
// local time (then whether summer time applies is worked out); fields out of
// range are carried over (the 32nd of a month is the next month's 1st).
std::time_t calendar_seconds(std::tm fields, bool utc);

}  // namespace brix::logging
