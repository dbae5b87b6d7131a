#include "brix/logging/log_func_call.h"

#include "brix/text/format_function_call.h"
#include "brix/value/hide_confidential.h"

namespace brix::logging {

void log_function_call(const CallableMsgLoggerAdapter& log, std::string_view name,
                       const brix::Map& arguments, const std::source_location& location) {
    const brix::Value hidden = brix::hide_confidential(arguments);
    // Logged without format arguments, so percent signs in values stay as they are.
    log.logger().log(DEBUG, "calling " + brix::text::format_function_call(name, hidden.as_map()),
                     {}, {}, location);
}

}  // namespace brix::logging
