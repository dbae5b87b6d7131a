#include "brix/text/markup_format.h"

#include <limits>
#include <vector>

#include <fmt/format.h>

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

bool is_identifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool is_index(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// Fills the replacement fields of a format string, keeping apart the markup
// of the format and the text of the arguments.
class BraceFormatter {
  public:
    BraceFormatter(std::string_view format, const brix::List& args, const brix::Map& kwargs)
        : format_(format), args_(args), kwargs_(kwargs) {}

    std::vector<FilledPiece> fill() {
        std::string markup;
        std::size_t pos = 0;
        while (pos < format_.size()) {
            const char c = format_[pos];
            const bool doubled = pos + 1 < format_.size() && format_[pos + 1] == c;
            if (c == '{' && !doubled) {
                const std::size_t close = format_.find_first_of("{}", pos + 1);
                if (close == std::string_view::npos || format_[close] == '{')
                    fail(close == std::string_view::npos
                             ? "single '{' without a closing '}'"
                             : "nested replacement fields are not supported");
                pieces_.push_back({std::move(markup), false});
                markup.clear();
                pieces_.push_back(field(format_.substr(pos + 1, close - pos - 1)));
                pos = close + 1;
            } else if (c == '}' && !doubled) {
                fail("single '}' without an opening '{'");
            } else {
                markup += c;
                pos += (c == '{' || c == '}') ? 2 : 1;
            }
        }
        pieces_.push_back({std::move(markup), false});
        return std::move(pieces_);
    }

  private:
    [[noreturn]] void fail(std::string_view reason) const {
        throw FormatError(fmt::format("{} in format \"{}\"", reason, format_));
    }

    // The filled text of one field ("name!r:format" without braces).
    FilledPiece field(std::string_view field) {
        const std::size_t name_end = std::min(field.find_first_of("!:"), field.size());
        const std::string_view name = field.substr(0, name_end);
        std::string_view rest = field.substr(name_end);
        char conversion = 0;
        if (rest.starts_with('!')) {
            if (rest.size() < 2 || (rest.size() > 2 && rest[2] != ':'))
                fail(fmt::format("bad conversion in field \"{{{}}}\"", field));
            conversion = rest[1];
            rest.remove_prefix(2);
        }
        const std::string_view field_format = rest.starts_with(':') ? rest.substr(1) : rest;

        const Value& argument = lookup(name, field);
        Value shown = argument;
        if (conversion == 'r' || conversion == 'a') {
            shown = argument.repr();
        } else if (conversion == 's') {
            shown = argument.str();
        } else if (conversion != 0) {
            fail(fmt::format("unknown conversion '!{}' in field \"{{{}}}\"", conversion, field));
        }
        return {format_value(shown, field_format, field), shown_literally(argument)};
    }

    const Value& lookup(std::string_view name, std::string_view field) {
        if (name.empty() || is_index(name)) {
            const bool automatic = name.empty();
            if (numbering_ != Numbering::Unknown &&
                (numbering_ == Numbering::Automatic) != automatic)
                fail("cannot mix automatic ({}) and numbered ({0}) fields");
            numbering_ = automatic ? Numbering::Automatic : Numbering::Manual;
            std::size_t index = next_index_;
            if (automatic) {
                ++next_index_;
            } else if (name.size() > 9) {
                index = args_.size();  // far beyond any argument list
            } else {
                index = std::stoul(std::string(name));
            }
            if (index >= args_.size())
                fail(fmt::format("field \"{{{}}}\" wants positional argument {} but {} given",
                                 field, automatic ? std::to_string(index) : std::string(name),
                                 args_.size()));
            return args_[index];
        }
        if (!is_identifier(name))
            fail(fmt::format("unsupported field name \"{}\" in field \"{{{}}}\"", name, field));
        const Value* value = kwargs_.find(Value(name));
        if (value == nullptr)
            fail(fmt::format("no named argument \"{}\" for field \"{{{}}}\"", name, field));
        return *value;
    }

    std::string format_value(const Value& value, std::string_view field_format,
                             std::string_view field) const {
        if (field_format.empty()) return value.is_text() ? value.as_text() : value.str();
        const std::string pattern = fmt::format("{{:{}}}", field_format);
        try {
            switch (value.type()) {
                case Value::Type::Int:
                    return fmt::format(fmt::runtime(pattern), value.as_int());
                case Value::Type::Real:
                    return fmt::format(fmt::runtime(pattern), value.as_real());
                case Value::Type::Decimal:
                    // A decimal takes the number presentations of a real.
                    if (field_format.find_last_of("eEfFgG") == field_format.size() - 1)
                        return fmt::format(fmt::runtime(pattern),
                                           std::stod(value.as_decimal().text));
                    return fmt::format(fmt::runtime(pattern), value.as_decimal().text);
                case Value::Type::Text:
                    return fmt::format(fmt::runtime(pattern), value.as_text());
                default:
                    return fmt::format(fmt::runtime(pattern), value.str());
            }
        } catch (const fmt::format_error& error) {
            fail(fmt::format("invalid field format \"{}\" for {} {} in field \"{{{}}}\" ({})",
                             field_format, value.type_name(), value.repr(), field, error.what()));
        }
    }

    enum class Numbering { Unknown, Automatic, Manual };

    std::string_view format_;
    const brix::List& args_;
    const brix::Map& kwargs_;
    std::vector<FilledPiece> pieces_;
    Numbering numbering_ = Numbering::Unknown;
    std::size_t next_index_ = 0;
};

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

    const std::vector<FilledPiece> filled = BraceFormatter(fmt, args, kwargs).fill();
    std::vector<MarkupPiece> pieces;
    pieces.reserve(filled.size());
    for (const FilledPiece& piece : filled) pieces.push_back({piece.text, piece.literal});
    return finish(render_markup(pieces, render), options);
}

std::string brace_format(std::string_view fmt, const brix::List& args, const brix::Map& kwargs) {
    std::string out;
    for (const FilledPiece& piece : BraceFormatter(fmt, args, kwargs).fill()) out += piece.text;
    return out;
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
