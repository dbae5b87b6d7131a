/*
 * Windows versions of the platform services: thread and process ids from the Win32 calls, and
 * calendar conversions through localtime_s, gmtime_s and _mkgmtime, each filling a caller's
 * std::tm.
 */
#include <windows.h>

#include "brix/logging/platform.h"
#include "brix/logging/record.h"

namespace brix::logging {

std::uint64_t current_thread_id() {
    return ::GetCurrentThreadId();
}

std::int64_t current_process_id() {
    return ::GetCurrentProcessId();
}

std::tm local_time(std::time_t seconds) {
    std::tm fields{};
    ::localtime_s(&fields, &seconds);
    return fields;
}

std::tm utc_time(std::time_t seconds) {
    std::tm fields{};
    ::gmtime_s(&fields, &seconds);
    return fields;
}

std::time_t calendar_seconds(std::tm fields, bool utc) {
    if (utc) return ::_mkgmtime(&fields);
    // A tm_isdst of -1 lets mktime decide whether summer time applies.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

}  // namespace brix::logging
