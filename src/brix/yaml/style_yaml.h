// Colouring of YAML text for a terminal with a dark background.
#pragma once

#include <string>
#include <string_view>

namespace brix::yaml {

// `yaml_text` with ANSI colours (16-colour scheme): keys light blue, texts
// light green, numbers light cyan, true/false/null light magenta, comments
// dark grey, indicators (- : ? , [ ] { } --- ...) white, anchors, aliases,
// tags and directives dark cyan. Trailing white space is removed. Any text is
// accepted: what is not YAML is coloured as far as it looks like YAML.
std::string style_yaml(std::string_view yaml_text);

}  // namespace brix::yaml
