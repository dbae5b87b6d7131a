// Where a node sits in a tree of brix::Value, and where a value stood in
// YAML text.
#pragma once

#include <cstddef>
#include <vector>

#include "brix/value/value.h"

namespace brix::yaml {

// Path of a node from the root: a mapping key (text, int, null, or another
// scalar a document used as key) for each mapping passed, a 0-based int for
// each sequence index. The root's path is empty.
using NodePath = std::vector<Value>;

// A position in YAML text, 0-based, counted in characters (not bytes).
struct Mark {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const Mark&) const = default;
};

}  // namespace brix::yaml
