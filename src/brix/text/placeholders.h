// "$NAME" and "${NAME}" placeholders, as shell-like templates write them: a
// name is an ASCII letter or "_" followed by letters, digits and "_" (the
// unbraced form takes the longest); "$$" stands for "$". A text is parsed
// once into literal text and names, which callers fill from their values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/errors/error.h"

namespace brix::text {

// A "$" that starts no valid placeholder.
class PlaceholderSyntaxError : public brix::ValueError {
  public:
    using ValueError::ValueError;
    std::string type_name() const override { return "PlaceholderSyntaxError"; }
};

// Literal text, then a placeholder's name (none after the last literal).
struct PlaceholderPiece {
    std::string literal;
    std::optional<std::string> name;
};

// Parses `text` from left to right. Throws PlaceholderSyntaxError for any
// other "$" (a digit, a blank, the end of the text, a brace without a valid
// name and "}"), naming the line and column.
std::vector<PlaceholderPiece> parse_placeholders(std::string_view text);

// `text` with each placeholder replaced by what `lookup` gives for its name,
// in one scan: substituted text is not scanned again, and the first failure
// ends it (failures of `lookup` pass unchanged).
std::string substitute_placeholders(std::string_view text,
                                    const std::function<std::string(const std::string&)>& lookup);

}  // namespace brix::text
