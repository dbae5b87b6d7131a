/*
 * Replaces the root logger's handlers with one stream handler writing to the given stream or to
 * standard error, then sets the root level. A root that already has handlers is left alone unless
 * force is set.
 */
#include "brix/logging/basic_config.h"

#include "brix/logging/handler.h"
#include "brix/logging/logger.h"
#include "brix/os/standard_streams.h"

namespace brix::logging {

void basic_config(const BasicConfig& config) {
    Logger& root = root_logger();
    if (!root.handlers().empty() && !config.force) return;
    // Build first, so a bad format leaves the old set-up in place.
    auto formatter = std::make_shared<Formatter>(config.format, config.datefmt);
    auto handler = config.stream ? std::make_shared<StreamHandler>(*config.stream)
                                 : std::make_shared<StreamHandler>(brix::os::standard_error);
    handler->set_formatter(std::move(formatter));
    for (const auto& old : root.handlers()) {
        old->close();
        root.remove_handler(old);
    }
    root.add_handler(std::move(handler));
    root.set_level(config.level);
}

}  // namespace brix::logging
