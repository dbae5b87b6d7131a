// GoogleTest shows a brix::Value in failure messages by its debug form
// instead of its bytes.
#pragma once

#include <ostream>

#include "brix/value/value.h"

namespace brix {

inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.repr();
}

}  // namespace brix
