// Masking for every output path: a copy of a value in which confidential
// parts are replaced by their hidden forms.
#pragma once

#include "brix/value/value.h"

namespace brix {

// The mask shown in place of a confidential value.
inline constexpr const char* CONFIDENTIAL_MASK = "********";

// A copy of `value` with every confidential part hidden: a confidential text
// becomes the text "********", a confidential path the path "********", a
// confidential mapping the text "{********}", a confidential value with a
// form of its own to show (Value::confidential_shown_as) that form. Lists
// and maps (keys too) are rebuilt; `value` itself is never changed. A map
// keeps every entry: a confidential key that would hide as a key the map
// has already is numbered ("******** (2)").
brix::Value hide_confidential(const brix::Value& value);

}  // namespace brix
