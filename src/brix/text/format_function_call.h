// A function call as call logs show it: "name(**{'a': 1, ...})".
#pragma once

#include <string>
#include <string_view>

#include "brix/value/value.h"

namespace brix::text {

// `name`, "(**", the named arguments as one mapping in the highlighted
// pretty form at width 120 (broken over several lines when wider), ")".
std::string format_function_call(std::string_view name, const brix::Map& kwargs);

}  // namespace brix::text
