#include "brix/text/markup_format.h"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "brix/text/brace_format.h"
#include "brix/text/colored.h"
#include "brix/text/strip_ansi.h"

namespace brix::text {
namespace {

struct FilledPiece {
    std::string text;
    bool literal;
};

// Texts and paths are shown as they are: brackets in a file name or a
// message must not turn into tags.
bool shown_literally(const Value& value) {
    return value.is_text() || value.is_path();
}

// The pieces of `fmt` with its fields filled, keeping apart the markup of
// the format and the text of the arguments.
std::vector<FilledPiece> fill(std::string_view fmt, const brix::List& args,
                              const brix::Map& kwargs) {
    const std::vector<BracePiece> pieces = parse_brace_format(fmt);
    const std::vector<const Value*> values = brace_arguments(pieces, args, kwargs, fmt);
    std::vector<FilledPiece> filled;
    std::size_t next = 0;
    for (const BracePiece& piece : pieces) {
        filled.push_back({piece.literal, false});
        if (!piece.field) continue;
        const Value& argument = *values[next++];
        filled.push_back(
            {format_brace_field(*piece.field, argument, fmt), shown_literally(argument)});
    }
    return filled;
}

RenderOptions render_options(const MarkupOptions& options) {
    RenderOptions render;
    render.theme = options.theme;
    render.width = options.width;
    render.style = options.style;
    render.color = options.force_terminal && !options.no_color;
    render.highlight = options.highlight;
    return render;
}

std::string finish(std::string rendered, const MarkupOptions& options) {
    rendered += options.end;
    return options.no_color ? strip_ansi(rendered) : rendered;
}

}  // namespace

std::string markup_format(std::string_view fmt, const brix::List& args, const brix::Map& kwargs,
                          const MarkupOptions& options) {
    const RenderOptions render = render_options(options);
    // Without arguments the format is markup as it is: its braces are text.
    if (args.empty() && kwargs.empty()) return finish(render_markup(fmt, render), options);

    const std::vector<FilledPiece> filled = fill(fmt, args, kwargs);
    std::vector<MarkupPiece> pieces;
    pieces.reserve(filled.size());
    for (const FilledPiece& piece : filled) pieces.push_back({piece.text, piece.literal});
    return finish(render_markup(pieces, render), options);
}

std::string markup_format(const brix::Value& fmt, const brix::List& args, const brix::Map& kwargs,
                          const MarkupOptions& options) {
    if (fmt.is_text()) return markup_format(std::string_view(fmt.as_text()), args, kwargs, options);
    if (!args.empty() || !kwargs.empty())
        throw brix::AssertionError(fmt::format(
            "markup_format of a {} value takes no format arguments, but got {} positional and {} "
            "named",
            fmt.type_name(), args.size(), kwargs.size()));

    RenderOptions render = render_options(options);
    const auto width = static_cast<std::size_t>(
        std::min<std::uint64_t>(options.width, std::numeric_limits<std::size_t>::max()));
    const std::string pretty = fmt.pretty(width, render.highlight && render.color);
    // The pretty form is already laid out and highlighted; only the base style applies.
    render.width = NO_WRAP_WIDTH;
    render.highlight = false;
    const MarkupPiece piece{pretty, true};
    return finish(render_markup(std::span<const MarkupPiece>(&piece, 1), render), options);
}

}  // namespace brix::text
