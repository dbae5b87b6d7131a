// The program's fixed names.
#pragma once

#include <string_view>

namespace valdex {

// Program name in usage, help and the invocation log line; its root logger's name.
inline constexpr std::string_view PROG_NAME = "valdex";
// Prefix of the environment variables that give option values (VALDEX_VERBOSE).
inline constexpr std::string_view SCREAMING_CASE_PROG_NAME = "VALDEX";

}  // namespace valdex
