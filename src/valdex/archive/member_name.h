// Archive member names in the one form the engine compares and writes:
// "/"-separated, relative, without "." or empty components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace valdex {

// The canonical form of `name` ("./bin//a.dll" -> "bin/a.dll"), or nothing
// when writing it could leave the destination: absolute, a ".." component,
// a backslash or a drive prefix (meaningful on Windows), a NUL byte, or
// nothing left after normalising.
std::optional<std::string> normalize_member_name(std::string_view name);

}  // namespace valdex
