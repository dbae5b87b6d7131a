// Indenting and normalising blocks of text (help texts are written as
// indented blocks in the source).
#pragma once

#include <string>
#include <string_view>

namespace brix::text {

// `prefix` in front of every line that holds a non-whitespace character;
// blank lines and line ends stay as they are.
std::string indent(std::string_view text, std::string_view prefix);

// Normalises an indented block: each leading four-space unit becomes
// `indent_unit`, the common leading whitespace of non-blank lines goes,
// blank lines become empty, trailing whitespace goes, and line feeds at the
// very start and end go.
std::string normal_code(std::string_view text, std::string_view indent_unit = "    ");

}  // namespace brix::text
