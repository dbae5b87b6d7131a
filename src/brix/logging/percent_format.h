// %-style formatting of brix::Value arguments, as log messages and record
// formats use it. A conversion is "%" [ "(" key ")" ] [flags] [width]
// ["." precision] type, with flags "-" (left-align), "0" (zero-pad numbers),
// "+", " " and "#", and types:
//   s  text form        r  debug form (texts quoted)    %%  a percent sign
//   d i  integer        f  fixed-point real             x X  hexadecimal
// Width and precision count characters (UTF-8 code points), not bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix/value/value.h"

namespace brix::logging {

struct PercentConversion {
    std::optional<std::string> key;  // "(name)" of a record format
    std::string flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    char type = 's';
};

// A parsed format: literal text and conversions, in order.
struct PercentPiece {
    std::string literal;  // used when `conversion` is empty
    std::optional<PercentConversion> conversion;
};
using PercentFormat = std::vector<PercentPiece>;

// Parses `format`; throws brix::ValueError naming the format and the fault
// ("unsupported format character 'q' (0x71) at index 3", "incomplete format").
PercentFormat parse_percent_format(std::string_view format);

// One value converted as `conversion` says; throws brix::ValueError when the
// value does not suit the type ("%d format: a number is required, not str").
std::string format_percent_value(const PercentConversion& conversion, const brix::Value& value);

// `format` with positional `args` put in; "%(key)" conversions are refused.
// Throws brix::ValueError when there are too few or too many arguments.
std::string percent_format(std::string_view format, const brix::List& args);

// A parsed format with "%(key)" conversions filled by `lookup`, which returns
// nothing for an unknown key (then brix::ValueError names the key).
std::string render_percent_format(
    const PercentFormat& format,
    const std::function<std::optional<brix::Value>(std::string_view)>& lookup);

}  // namespace brix::logging
