// Style definitions of the console markup: words such as "bold red on white",
// "#ff8800" or "color(208)" turned into SGR parameters, and themes that name
// definitions ("error" -> "bold red").
#pragma once

#include <string>
#include <string_view>

#include "brix/errors/error.h"
#include "brix/value/value.h"

namespace brix::text {

// A markup tag, style definition or format field that cannot be used.
class MarkupError : public brix::ValueError {
  public:
    using ValueError::ValueError;
    std::string type_name() const override { return "MarkupError"; }
};

// Attributes and colours of a piece of text; colours are kept as their SGR
// parameters ("31", "38;5;208", "48;2;255;136;0"), empty when not set.
struct TextStyle {
    bool bold = false;
    bool dim = false;
    bool italic = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool strike = false;
    std::string foreground;
    std::string background;
    std::string link;  // target of an OSC 8 hyperlink

    // This style with `top` laid over it: attributes add up, colours and
    // links of `top` replace ours.
    TextStyle overlaid(const TextStyle& top) const;
    // The SGR parameters joined by ";", attributes first; empty for no style.
    std::string sgr_parameters() const;
    // True when the style changes nothing.
    bool empty() const { return sgr_parameters().empty() && link.empty(); }
    bool operator==(const TextStyle&) const = default;
};

// Parses style words. `context` names where the definition came from (for
// example `markup tag "[b rd]"`) and goes into the MarkupError of an unknown
// word or a malformed colour.
TextStyle parse_style(std::string_view definition, std::string_view context);

// The style that `name` stands for: the theme's definition when the theme
// has that name, else `name` parsed as style words.
TextStyle resolve_style(std::string_view name, const brix::Map& theme, std::string_view context);

// Lower case with runs of blanks made one blank and no blanks at the ends, so
// that "Bold  Red" and "bold red" name the same style.
std::string normalize_style_name(std::string_view name);

}  // namespace brix::text
