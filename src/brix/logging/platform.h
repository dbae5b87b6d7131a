// Operating-system services the facility needs beyond thread and process ids
// (declared in record.h).
#pragma once

#include <ctime>

namespace brix::logging {

// The local calendar time of `seconds` since the epoch.
std::tm local_time(std::time_t seconds);

}  // namespace brix::logging
