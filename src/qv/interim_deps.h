// Private stand-ins for pieces of modules that are still being written.
#pragma once

#include "brix/value/value.h"

namespace qv::interim {

inline brix::Value hide_confidential(const brix::Value& value) {
    if (value.is_confidential()) return brix::Value("********");
    return value;
}

}  // namespace qv::interim
