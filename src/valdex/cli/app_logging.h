// The program's loggers: `valdex` and its children.
#pragma once

#include <string_view>

#include "brix/logging/adapter.h"

namespace valdex {

// The program's root logger `valdex`.
brix::logging::CallableMsgLoggerAdapter base_logger();

// The logger `valdex.` + the last dotted component of `name`, so that
// get_logger("a.b.extract") and get_logger("extract") are one logger.
brix::logging::CallableMsgLoggerAdapter get_logger(std::string_view name);

}  // namespace valdex
