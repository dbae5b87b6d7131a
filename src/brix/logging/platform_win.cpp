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

}  // namespace brix::logging
