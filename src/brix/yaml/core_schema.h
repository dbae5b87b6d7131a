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

// The text of a real as the reader reads it back: always with a "." or an
// exponent ("1.0", "1e+20"), ".inf", "-.inf", ".nan".
std::string format_real(double value);

}  // namespace brix::yaml
