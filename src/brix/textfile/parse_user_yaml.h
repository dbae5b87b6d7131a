// YAML from a user's file: plain data with the position of every scalar.
#pragma once

#include <string_view>

#include "brix/yaml/parse_yaml.h"

namespace brix::textfile {

// brix::yaml::parse_yaml of `yaml_text` inside "while parsing YAML". A text
// that is not such YAML throws brix::UserValueError with the reader's
// message, as "{filename}:{line}:{column}: {problem}" when `filename` is
// given (1-based), else "{problem} at line L, column C". An empty document
// gives a null root. `leaf_paths` as for parse_yaml.
yaml::ParsedYaml parse_user_yaml(std::string_view yaml_text, std::string_view filename = {},
                                 yaml::LeafPaths leaf_paths = yaml::LeafPaths::Recorded);

}  // namespace brix::textfile
