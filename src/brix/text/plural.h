// Singular or plural nouns for counts ("0 files", "1 file", "2 files").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brix::text {

// `singular` when `count` is 1, else `plural` (default: `make_plural(singular)`).
std::string noun_count_form(std::int64_t count, std::string_view singular,
                            std::optional<std::string_view> plural = std::nullopt);

// A final "y" becomes "ies" (directory, directories; also day, daies); any
// other word gets "s".
std::string make_plural(std::string_view singular);

}  // namespace brix::text
