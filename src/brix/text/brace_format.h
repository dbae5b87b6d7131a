// Brace formats: "{}", "{0}", "{name}", "{{" and "}}" for single braces,
// "{x:>8}" with fmt's format mini-language, "{x!r}" for the debug form and
// "{x!s}" for the text form. A format is parsed once into literal text and
// fields, which callers fill from their own values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/errors/error.h"
#include "brix/value/value.h"

namespace brix::text {

// A format string whose replacement fields do not parse, or do not fit
// their values.
class FormatError : public brix::ValueError {
  public:
    using ValueError::ValueError;
    std::string type_name() const override { return "FormatError"; }
};

// One replacement field.
struct BraceField {
    std::string name;     // empty for "{}", digits for "{0}", else an identifier
    char conversion = 0;  // 'r', 'a' (both the debug form), 's' (the text form) or 0
    std::string format;   // what follows ":", fmt's format mini-language
    std::string text;     // the field as written, without its braces (for messages)

    bool positional() const { return name.empty() || (name[0] >= '0' && name[0] <= '9'); }
};

// Literal text, then a field (none after the last literal).
struct BracePiece {
    std::string literal;
    std::optional<BraceField> field;
};

// Parses `fmt`. Throws FormatError naming the format for a single "{" or
// "}", a nested field, a bad or unknown conversion, and a field name that
// is neither empty, an index nor an identifier.
std::vector<BracePiece> parse_brace_format(std::string_view fmt);

// `value` as `field` of the format `fmt` shows it: converted, then formatted
// by the field's format. Throws FormatError when the format does not suit
// the value.
std::string format_brace_field(const BraceField& field, const brix::Value& value,
                               std::string_view fmt);

// The value of each field of `pieces` (parsed from `fmt`), in order:
// positional fields take `args` (automatic or numbered, not mixed), named
// ones `kwargs`. Throws FormatError for a field that fits no argument.
std::vector<const brix::Value*> brace_arguments(const std::vector<BracePiece>& pieces,
                                                const brix::List& args, const brix::Map& kwargs,
                                                std::string_view fmt);

// `fmt` with its fields filled from `args` (automatic or numbered, not
// mixed) and `kwargs` (by name): plain text. Throws FormatError for fields
// that fit no argument.
std::string brace_format(std::string_view fmt, const brix::List& args,
                         const brix::Map& kwargs = {});

}  // namespace brix::text
