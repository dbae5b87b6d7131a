// Values written as YAML or JSON text for showing them, indented as a block.
// Confidential values are masked first.
#pragma once

#include <string>
#include <string_view>

#include "brix/value/value.h"

namespace qv {

// `value` as YAML in the writer's default layout (4 columns per level, texts
// in single quotes), without trailing white space, every line that is not
// blank prefixed with `indent`. Throws brix::yaml::RepresenterError for a
// list or map used as a mapping key.
std::string dump_yaml(const brix::Value& value, std::string_view indent = "");

// `value` as JSON (4 columns per level, non-ASCII characters kept), every
// line that is not blank prefixed with `indent`. Throws brix::json::TypeError
// for values JSON can't hold.
std::string dump_json(const brix::Value& value, std::string_view indent = "");

}  // namespace qv
