// The real text of a value that may be confidential, for code that must
// work with a secret (compare it, open the file it names) without showing it.
#pragma once

#include <string>

#include "brix/value/value.h"

namespace qv {

// A text itself, a path's text, a confidential value's own real text, and
// the text form of anything else. Never show the result.
inline std::string clear_text(const brix::Value& value) {
    if (value.is_confidential()) return clear_text(*value.as_confidential().inner);
    if (value.is_text()) return value.as_text();
    if (value.is_path()) return value.as_path().string();
    return value.str();
}

}  // namespace qv
