#include "qv/diagnostics.h"

#include "brix/logging/adapter.h"
#include "brix/text/colored.h"
#include "qv/output.h"

namespace qv {

brix::UserError logged_user_error(std::string message) {
    static const brix::logging::CallableMsgLoggerAdapter base_logger =
        brix::logging::get_logger("qv");
    base_logger.error("%s", message);
    return brix::UserError(std::move(message));
}

void show_warning(std::string_view message, std::source_location where) {
    std::string location =
        std::string(where.file_name()) + ":" + std::to_string(where.line()) + ": ";
    print_error_chunk(brix::text::dark_gray(location) +
                      "User warning: " + brix::text::yellow(message) + "\n");
}

}  // namespace qv
