/*
 * Formats brace templates such as "{0!r:>10}" or "{name}" against a list of positional values and
 * a map of named ones. parse_brace_format splits the template into pieces, each a literal followed
 * by at most one field. brace_arguments resolves every field to a pointer to its argument, in
 * field order, and brace_format joins the literals and formatted fields. Every fault becomes a
 * FormatError quoting the whole template, and all parsing and lookup finish before any output is
 * built.
 */
#include "brix/text/brace_format.h"

#include <fmt/format.h>

namespace brix::text {
namespace {

[[noreturn]] void brace_format_fault(std::string_view reason, std::string_view fmt) {
    throw FormatError(fmt::format("{} in format \"{}\"", reason, fmt));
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

// One field ("name!r:format", without braces) of `fmt`.
BraceField parse_field(std::string_view field, std::string_view fmt) {
    // The name ends at the first '!' or ':', so "0!r:>10" gives name "0", conversion 'r' and
    // format ">10", while "x:!<5" keeps its '!' in the format.
    const std::size_t name_end = std::min(field.find_first_of("!:"), field.size());
    BraceField parsed;
    parsed.name = std::string(field.substr(0, name_end));
    parsed.text = std::string(field);
    std::string_view rest = field.substr(name_end);
    if (rest.starts_with('!')) {
        // A conversion is exactly one character, followed by nothing or by ':'; "x!rr" and "x!"
        // are refused.
        if (rest.size() < 2 || (rest.size() > 2 && rest[2] != ':'))
            brace_format_fault(fmt::format("bad conversion in field \"{{{}}}\"", field), fmt);
        parsed.conversion = rest[1];
        if (parsed.conversion != 'r' && parsed.conversion != 'a' && parsed.conversion != 's')
            brace_format_fault(fmt::format("unknown conversion '!{}' in field \"{{{}}}\"",
                                           parsed.conversion, field),
                               fmt);
        rest.remove_prefix(2);
    }
    if (rest.starts_with(':')) parsed.format = std::string(rest.substr(1));
    // Dotted or indexed names such as "a.b" or "a[0]" are refused; an empty name means automatic
    // numbering.
    if (!parsed.name.empty() && !is_index(parsed.name) && !is_identifier(parsed.name))
        brace_format_fault(
            fmt::format("unsupported field name \"{}\" in field \"{{{}}}\"", parsed.name, field),
            fmt);
    return parsed;
}

enum class Numbering { Unknown, Automatic, Manual };

}  // namespace

std::vector<BracePiece> parse_brace_format(std::string_view fmt) {
    std::vector<BracePiece> pieces;
    std::string literal;
    std::size_t pos = 0;
    while (pos < fmt.size()) {
        const char c = fmt[pos];
        // A doubled brace is a literal one and skips two characters: "a{{b}}{0}c" gives the pieces
        // ("a{b}", field 0) and ("c", no field).
        const bool doubled = pos + 1 < fmt.size() && fmt[pos + 1] == c;
        if (c == '{' && !doubled) {
            const std::size_t close = fmt.find_first_of("{}", pos + 1);
            // A '}' inside a field's format ends the field, and a '{' before it is refused, so
            // nested fields such as "{:{w}}" fail.
            if (close == std::string_view::npos || fmt[close] == '{')
                brace_format_fault(close == std::string_view::npos
                                       ? "single '{' without a closing '}'"
                                       : "nested replacement fields are not supported",
                                   fmt);
            pieces.push_back(
                {std::move(literal), parse_field(fmt.substr(pos + 1, close - pos - 1), fmt)});
            literal.clear();
            pos = close + 1;
        } else if (c == '}' && !doubled) {
            brace_format_fault("single '}' without an opening '{'", fmt);
        } else {
            literal += c;
            pos += (c == '{' || c == '}') ? 2 : 1;
        }
    }
    // An empty template still gives one piece with an empty literal, so the result is never empty.
    if (!literal.empty() || pieces.empty()) pieces.push_back({std::move(literal), std::nullopt});
    return pieces;
}

std::string format_brace_field(const BraceField& field, const brix::Value& value,
                               std::string_view fmt) {
    Value shown = value;
    if (field.conversion == 'r' || field.conversion == 'a') {
        shown = value.repr();
    } else if (field.conversion == 's') {
        shown = value.str();
    }
    if (field.format.empty()) return shown.is_text() ? shown.as_text() : shown.str();
    const std::string pattern = fmt::format("{{:{}}}", field.format);
    try {
        switch (shown.type()) {
            case Value::Type::Int:
                return fmt::format(fmt::runtime(pattern), shown.as_int());
            case Value::Type::Real:
                return fmt::format(fmt::runtime(pattern), shown.as_real());
            case Value::Type::Decimal:
                // A decimal takes the number presentations of a real.
                if (field.format.find_last_of("eEfFgG") == field.format.size() - 1)
                    return fmt::format(fmt::runtime(pattern), std::stod(shown.as_decimal().text));
                return fmt::format(fmt::runtime(pattern), shown.as_decimal().text);
            case Value::Type::Text:
                return fmt::format(fmt::runtime(pattern), shown.as_text());
            default:
                return fmt::format(fmt::runtime(pattern), shown.str());
        }
    } catch (const fmt::format_error& error) {
        brace_format_fault(
            fmt::format("invalid field format \"{}\" for {} {} in field \"{{{}}}\" ({})",
                        field.format, shown.type_name(), shown.repr(), field.text, error.what()),
            fmt);
    }
}

std::vector<const Value*> brace_arguments(const std::vector<BracePiece>& pieces,
                                          const brix::List& args, const brix::Map& kwargs,
                                          std::string_view fmt) {
    std::vector<const Value*> found;
    Numbering numbering = Numbering::Unknown;
    std::size_t next_index = 0;
    for (const BracePiece& piece : pieces) {
        if (!piece.field) continue;
        const BraceField& field = *piece.field;
        // Fields that positional() rejects are looked up in kwargs by a Value made from their
        // name; the stored pointer refers into kwargs.
        if (!field.positional()) {
            const Value* value = kwargs.find(Value(field.name));
            if (value == nullptr)
                brace_format_fault(fmt::format("no named argument \"{}\" for field \"{{{}}}\"",
                                               field.name, field.text),
                                   fmt);
            found.push_back(value);
            continue;
        }
        const bool automatic = field.name.empty();
        // Named fields leave the numbering open; the first positional field fixes it, and a later
        // field of the other kind is refused, so "{} {0}" fails.
        if (numbering != Numbering::Unknown && (numbering == Numbering::Automatic) != automatic)
            brace_format_fault("cannot mix automatic ({}) and numbered ({0}) fields", fmt);
        numbering = automatic ? Numbering::Automatic : Numbering::Manual;
        std::size_t index = next_index;
        if (automatic) {
            ++next_index;
        } else if (field.name.size() > 9) {
            index = args.size();  // far beyond any argument list
        } else {
            index = std::stoul(field.name);
        }
        // "{} {}" with one argument fails at the second field, which wants index 1 when only 1
        // argument is given.
        if (index >= args.size())
            brace_format_fault(
                fmt::format("field \"{{{}}}\" wants positional argument {} but {} given",
                            field.text, automatic ? std::to_string(index) : field.name,
                            args.size()),
                fmt);
        found.push_back(&args[index]);
    }
    return found;
}

std::string brace_format(std::string_view fmt, const brix::List& args, const brix::Map& kwargs) {
    const std::vector<BracePiece> pieces = parse_brace_format(fmt);
    const std::vector<const Value*> values = brace_arguments(pieces, args, kwargs, fmt);
    std::string out;
    std::size_t next = 0;
    for (const BracePiece& piece : pieces) {
        out += piece.literal;
        // values holds one entry per field, in the same order, because brace_arguments pushes one
        // per field or throws.
        if (piece.field) out += format_brace_field(*piece.field, *values[next++], fmt);
    }
    return out;
}

}  // namespace brix::text
