// The marker for an argument that was not given, where absence (no value) is
// itself a meaningful argument. It counts as false when tested for truth.
#pragma once

#include <string>

namespace brix::text {

// An unscoped enumeration with the value 0, so that `if (Unspecified)` is false.
enum UnspecifiedType { Unspecified = 0 };

// The debug form: "Unspecified".
std::string repr(UnspecifiedType);

}  // namespace brix::text
