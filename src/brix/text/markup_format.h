// Formatting and rendering of console markup in one call: text arguments are
// shown literally, brace fields are filled, the markup is rendered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brix/text/brace_format.h"
#include "brix/text/markup.h"
#include "brix/value/value.h"

namespace brix::text {

struct MarkupOptions {
    bool force_terminal = true;           // render with ANSI escapes although output goes to memory
    brix::Map theme;                      // style name -> style definition, active while rendering
    std::uint64_t width = NO_WRAP_WIDTH;  // line width; the default never wraps
    std::string style;                    // base style for the whole output; empty: none
    bool no_color = false;                // plain text: no colours, result stripped of escapes
    bool highlight = false;               // colour numbers, strings, paths, True/False/None
    std::string end;                      // text put after the output (no line end by default)
};

// Renders `fmt` as markup. With arguments, `fmt` is first filled by brace
// formatting (see brace_format.h); text and path arguments are shown
// literally, never read as markup. Without arguments `fmt` is used as it is,
// braces included. Throws FormatError for fields that fit no argument and
// MarkupError for bad tags.
std::string markup_format(std::string_view fmt, const brix::List& args = {},
                          const brix::Map& kwargs = {}, const MarkupOptions& options = {});

// A text `fmt` is rendered as above; any other value is shown in its pretty
// form (at the options' width, highlighted with `highlight`) and takes no
// arguments: passing some throws brix::AssertionError.
std::string markup_format(const brix::Value& fmt, const brix::List& args = {},
                          const brix::Map& kwargs = {}, const MarkupOptions& options = {});

inline std::string markup_format(const char* fmt, const brix::List& args = {},
                                 const brix::Map& kwargs = {}, const MarkupOptions& options = {}) {
    return markup_format(std::string_view(fmt), args, kwargs, options);
}

inline std::string markup_format(const std::string& fmt, const brix::List& args = {},
                                 const brix::Map& kwargs = {}, const MarkupOptions& options = {}) {
    return markup_format(std::string_view(fmt), args, kwargs, options);
}

}  // namespace brix::text
