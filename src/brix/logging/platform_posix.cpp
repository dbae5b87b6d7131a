#include <sys/syscall.h>
#include <unistd.h>

#include "brix/logging/platform.h"
#include "brix/logging/record.h"

namespace brix::logging {

std::uint64_t current_thread_id() {
    // gettid gives the small id that tools like top show; cached per thread.
    thread_local const auto id = static_cast<std::uint64_t>(::syscall(SYS_gettid));
    return id;
}

std::int64_t current_process_id() {
    return ::getpid();
}

std::tm local_time(std::time_t seconds) {
    std::tm fields{};
    ::localtime_r(&seconds, &fields);
    return fields;
}

std::tm utc_time(std::time_t seconds) {
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    return fields;
}

std::time_t calendar_seconds(std::tm fields, bool utc) {
    if (utc) return ::timegm(&fields);
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

}  // namespace brix::logging
