// Log levels: numbers, with names both ways. Custom numeric levels are
// allowed; a level without a name shows as "Level N".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brix/value/value.h"

namespace brix::logging {

inline constexpr int NOTSET = 0;
inline constexpr int DEBUG = 10;
inline constexpr int INFO = 20;
inline constexpr int WARNING = 30;
inline constexpr int ERROR = 40;
inline constexpr int CRITICAL = 50;

// The name of `level` ("WARNING"), or "Level N" when it has none.
std::string level_name(int level);
// The number of a level name ("WARNING" -> 30), or nothing when unknown.
std::optional<int> level_number(std::string_view name);
// Gives `level` the name `name` (both ways); later names win.
void add_level_name(int level, std::string name);
// A level given in a configuration: an integer or a known level name.
// Throws brix::ValueError "Unknown level: 'X'" or "Level not an integer or a
// valid string: V".
int check_level(const brix::Value& level);

}  // namespace brix::logging
