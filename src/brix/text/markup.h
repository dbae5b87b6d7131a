// The console markup renderer: text with tags in square brackets rendered
// into text with ANSI SGR sequences and OSC 8 links, or into plain text.
//
// Tags: "[bold red on white]" opens a style (several words combine; a theme
// name such as "[error]" opens the theme's definition), "[link=URL]" opens a
// hyperlink, "[/]" closes the innermost open tag and "[/bold red on white]"
// or "[/link]" the matching one. Only a bracket group that starts with a
// letter, "/", "#" or "@" and holds no "[" is a tag; "[1, 2]" stays text.
// A backslash before a tag makes it literal ("\[b]" shows "[b]"); an even
// run of backslashes before a tag shows half of them and keeps the tag.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "brix/text/markup_style.h"
#include "brix/value/value.h"

namespace brix::text {

// A width so large that no line is ever wrapped.
inline constexpr std::uint64_t NO_WRAP_WIDTH = 10'000'000'000ULL;

struct RenderOptions {
    brix::Map theme;                      // style name -> style definition
    std::uint64_t width = NO_WRAP_WIDTH;  // wrap words at this many columns
    std::string style;                    // base style under the whole text
    bool color = true;                    // false: plain text, tags still interpreted
    bool highlight = false;               // colour numbers, strings, paths, constants
};

// A run of markup source. A literal run is text to show as it is: its
// brackets and backslashes never form or escape tags, and a "]" in it never
// ends a tag that the markup around it opened.
struct MarkupPiece {
    std::string_view text;
    bool literal = false;
};

// Renders `markup`; throws MarkupError naming the tag for unknown style
// words, malformed colours and closing tags that close nothing.
std::string render_markup(std::string_view markup, const RenderOptions& options = {});

// Renders markup given as pieces, some of them literal.
std::string render_markup(std::span<const MarkupPiece> pieces, const RenderOptions& options = {});

// `text` with every tag made literal, so that rendering it shows `text`. A
// trailing run of backslashes is doubled so that it cannot escape a tag
// that follows the result.
std::string escape_markup(std::string_view text);

}  // namespace brix::text
