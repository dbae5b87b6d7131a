// The candidate a mistyped word most likely meant ("extrct" for "extract"),
// as command-line tools suggest after an unknown name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brix::text {

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn `a` into `b` (bytes, so a non-ASCII letter
// counts as its UTF-8 length).
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate nearest to `word` when it is near enough to be a typing
// slip: at most a third of the longer of the two away (at least 1), so that
// "bogus" suggests nothing. Of equally near candidates the first wins.
std::optional<std::string> closest_match(std::string_view word,
                                         const std::vector<std::string>& candidates);

}  // namespace brix::text
