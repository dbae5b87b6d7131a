/*
 * Hands out the program's loggers, each a child of the root logger, named by a dotted name's last
 * part.
 */
#include "valdex/cli/app_logging.h"

#include <string>

#include "valdex/cli/names.h"

namespace valdex {

brix::logging::CallableMsgLoggerAdapter base_logger() {
    return brix::logging::get_logger(PROG_NAME);
}

brix::logging::CallableMsgLoggerAdapter get_logger(std::string_view name) {
    const auto dot = name.rfind('.');
    // With no dot, npos keeps the whole name.
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return base_logger().get_child(last);
}

}  // namespace valdex
