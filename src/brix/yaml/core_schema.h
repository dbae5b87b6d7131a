// How a plain (unquoted) YAML scalar is typed: the YAML 1.2 core schema.
// The reader types with it, and the writer asks it whether a text written
// plain would read back as text.
#pragma once

#include <optional>
#include <string_view>

#include "brix/value/value.h"

namespace brix::yaml {

// The value of a plain scalar: null ("", "~", "null"), bool ("true",
// "False", ...), int (decimal, "0o" octal, "0x" hexadecimal), real
// (".5", "1e3", ".inf", ".nan", ...), else the text itself. An int beyond
// 64 bits gives nothing (the caller reports it).
std::optional<Value> resolve_plain_scalar(std::string_view text);

// The tags of the core schema, which a document may state on its nodes
// ("!!str 42" is the text "42").
enum class CoreTag { Str, Null, Bool, Int, Float, Seq, Map };

// The core tag that libyaml's resolved `tag` names ("tag:yaml.org,2002:int"
// for "!!int"); nothing for any other tag.
std::optional<CoreTag> core_tag(std::string_view tag);

// "!!int" for CoreTag::Int, and so on.
std::string_view core_tag_name(CoreTag tag);

// The value of a scalar tagged `tag` (one of Str, Null, Bool, Int, Float),
// whatever its style: "!!float 1" is 1.0. Nothing when `text` is not of
// that type under the core schema, or is an int beyond 64 bits.
std::optional<Value> resolve_tagged_scalar(CoreTag tag, std::string_view text);

// The text of a real as the reader reads it back: always with a "." or an
// exponent ("1.0", "1e+20"), ".inf", "-.inf", ".nan".
std::string format_real(double value);

}  // namespace brix::yaml
