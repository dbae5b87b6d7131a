// The factories of the program's filters, formatters and rotating handlers
// and of the facility's rotating handlers, by the names configurations use.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "brix/logging/registry.h"

namespace brix::logging {

std::vector<std::pair<std::string, FactoryEntry>> program_factories();

}  // namespace brix::logging
