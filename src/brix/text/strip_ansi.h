// Removal of ANSI escape sequences and OSC 8 hyperlinks, to measure or log
// styled text as plain text.
#pragma once

#include <string>
#include <string_view>

namespace brix::text {

// Replaces every OSC 8 hyperlink (ESC "]8;" params ";" URI, terminator, text,
// ESC "]8;" params ";", terminator; the terminator is BEL or ESC "\") by its
// text. A link whose parts would span a line end is left alone.
std::string strip_osc(std::string_view s);

// Removes every two-character escape (ESC and one of 0x40-0x5A, 0x5C-0x5F)
// and every control sequence (ESC "[" parameters, intermediates, final byte).
// Other escapes, such as ESC "7", stay.
std::string strip_ansi_escapes(std::string_view s);

// `strip_osc`, then `strip_ansi_escapes`: link sequences start with ESC "]",
// which the escape pattern alone would remove piecemeal, leaving the URI.
std::string strip_ansi(std::string_view s);

// The characters a terminal shows for `s`: its code points once escapes and
// links are removed. An int, like every terminal width here.
int visible_width(std::string_view s);

}  // namespace brix::text
