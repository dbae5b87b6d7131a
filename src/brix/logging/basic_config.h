// The simplest set-up: one stream handler with one format on the root logger.
// The main wrapper installs one at CRITICAL before anything else runs; the
// logging-configuration debug switch replaces it with one at DEBUG.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "brix/logging/levels.h"

namespace brix::logging {

struct BasicConfig {
    int level = WARNING;                                        // root level
    std::string format = "%(levelname)s:%(name)s:%(message)s";  // record format
    std::optional<std::string> datefmt = std::nullopt;          // strftime format of %(asctime)s
    std::ostream* stream = nullptr;                             // nullptr: standard error
    bool force = false;  // replace existing root handlers instead of keeping them
};

// Installs the set-up on the root logger; without `force` it does nothing
// when the root already has a handler. Throws brix::ValueError on a bad format.
void basic_config(const BasicConfig& config = {});

}  // namespace brix::logging
