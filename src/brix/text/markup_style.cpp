/*
 * Turns style definitions into TextStyle values and those into SGR parameter strings. A definition
 * is lowercased and split into words; each word is an attribute, a colour, or "on" followed by a
 * background colour, and malformed words throw MarkupError naming the context. resolve_style looks
 * a name up in a theme first and otherwise reads the name itself as a definition.
 */
#include "brix/text/markup_style.h"

#include <array>
#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace brix::text {
namespace {

constexpr std::array<std::string_view, 8> BASIC_COLORS = {"black", "red",     "green", "yellow",
                                                          "blue",  "magenta", "cyan",  "white"};

// Unlike the markup parser's blanks, line ends also separate words here.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos])) ++pos;
        if (pos > start) words.emplace_back(text.substr(start, pos - start));
    }
    return words;
}

// Message form: what, the quoted word, "in" the context, then an optional reason after a colon.
[[noreturn]] void fail(std::string_view what, std::string_view word, std::string_view context,
                       std::string_view reason = {}) {
    std::string message = fmt::format("{} \"{}\" in {}", what, word, context);
    if (!reason.empty()) message += fmt::format(": {}", reason);
    throw MarkupError(message);
}

// Only lowercase letters are read; parse_style lowercases the definition first, so "#FF8000" still
// parses.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The SGR parameters of a colour word for the foreground (base 30) or the
// background (base 40); empty when the word is not a colour. Throws for
// colour-like words that are malformed.
std::string color_parameters(const std::string& word, int base, std::string_view context) {
    // "default" gives 39 or 49. A basic colour gives base plus its index, and bright_ adds 60, so
    // bright_red in the foreground is 91.
    if (word == "default") return std::to_string(base + 9);
    std::string_view name = word;
    int offset = base;
    if (name.starts_with("bright_")) {
        name.remove_prefix(7);
        offset = base + 60;  // 90-97 and 100-107
    }
    for (std::size_t i = 0; i < BASIC_COLORS.size(); ++i) {
        if (name == BASIC_COLORS[i]) return std::to_string(offset + static_cast<int>(i));
    }
    if (word.starts_with("color(")) {
        // The text between "color(" and the last byte; the checks below reject a missing ')',
        // empty or non-numeric digits, trailing characters and values outside 0 to 255.
        const std::string_view digits = std::string_view(word).substr(6, word.size() - 7);
        int number = -1;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (!word.ends_with(')') || digits.empty() || error != std::errc() ||
            end != digits.data() + digits.size() || number < 0 || number > 255)
            fail("invalid colour", word, context, "expected color(N) with N from 0 to 255");
        // The first 16 of the 256-colour table are the basic and bright colours.
        if (number < 8) return std::to_string(base + number);
        // color(12) in the foreground gives 94; from 16 on the extended form is used, so
        // color(200) gives 38;5;200.
        if (number < 16) return std::to_string(base + 60 + number - 8);
        return fmt::format("{};5;{}", base + 8, number);
    }
    if (word.starts_with('#')) {
        int rgb[3] = {};
        bool ok = word.size() == 7;
        for (std::size_t i = 0; ok && i < 3; ++i) {
            const int high = hex_value(word[1 + 2 * i]);
            const int low = hex_value(word[2 + 2 * i]);
            ok = high >= 0 && low >= 0;
            rgb[i] = high * 16 + low;
        }
        if (!ok)
            fail("invalid colour", word, context, "expected #rrggbb with six hexadecimal digits");
        // "#ff8000" in the foreground gives 38;2;255;128;0.
        return fmt::format("{};2;{};{};{}", base + 8, rgb[0], rgb[1], rgb[2]);
    }
    // Not a colour word at all; the caller reports it.
    return {};
}

// Sets the attribute that `word` names; false when it names none.
bool set_attribute(TextStyle& style, const std::string& word) {
    struct Attribute {
        std::string_view long_name;
        std::string_view short_name;
        bool TextStyle::*member;
    };
    // blink has no short form: both names are the same.
    static constexpr Attribute ATTRIBUTES[] = {
        {"bold", "b", &TextStyle::bold},       {"dim", "d", &TextStyle::dim},
        {"italic", "i", &TextStyle::italic},   {"underline", "u", &TextStyle::underline},
        {"strike", "s", &TextStyle::strike},   {"reverse", "r", &TextStyle::reverse},
        {"blink", "blink", &TextStyle::blink},
    };
    for (const auto& attribute : ATTRIBUTES) {
        if (word == attribute.long_name || word == attribute.short_name) {
            style.*attribute.member = true;
            return true;
        }
    }
    return false;
}

}  // namespace

// An overlay can switch flags on but never off; colours and the link are replaced only when top
// sets them.
TextStyle TextStyle::overlaid(const TextStyle& top) const {
    TextStyle result = *this;
    result.bold |= top.bold;
    result.dim |= top.dim;
    result.italic |= top.italic;
    result.underline |= top.underline;
    result.blink |= top.blink;
    result.reverse |= top.reverse;
    result.strike |= top.strike;
    if (!top.foreground.empty()) result.foreground = top.foreground;
    if (!top.background.empty()) result.background = top.background;
    if (!top.link.empty()) result.link = top.link;
    return result;
}

// Attributes in fixed order, then foreground and background: "bold red on white" gives 1;31;47. An
// empty result means the style sets nothing.
std::string TextStyle::sgr_parameters() const {
    std::string out;
    auto add = [&out](std::string_view parameter) {
        if (!out.empty()) out += ';';
        out += parameter;
    };
    if (bold) add("1");
    if (dim) add("2");
    if (italic) add("3");
    if (underline) add("4");
    if (blink) add("5");
    if (reverse) add("7");
    if (strike) add("9");
    if (!foreground.empty()) add(foreground);
    if (!background.empty()) add(background);
    return out;
}

// Collapses runs of blanks to one space, drops them at the ends and lowercases ASCII letters: "
// Bold   RED " becomes "bold red".
std::string normalize_style_name(std::string_view name) {
    std::string out;
    for (const std::string& word : split_words(name)) {
        if (!out.empty()) out += ' ';
        for (char c : word) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

TextStyle parse_style(std::string_view definition, std::string_view context) {
    const std::vector<std::string> words = split_words(normalize_style_name(definition));
    TextStyle style;
    // A later colour word replaces an earlier one, so "red blue" is blue; "on" consumes the next
    // word as background and fails when none is left.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "on") {
            if (i + 1 == words.size()) fail("missing background colour after", word, context);
            const std::string& color = words[++i];
            style.background = color_parameters(color, 40, context);
            if (style.background.empty()) fail("unknown background colour", color, context);
        } else if (!set_attribute(style, word)) {
            style.foreground = color_parameters(word, 30, context);
            if (style.foreground.empty()) fail("unknown style", word, context);
        }
    }
    return style;
}

TextStyle resolve_style(std::string_view name, const brix::Map& theme, std::string_view context) {
    const std::string normalized = normalize_style_name(name);
    // Keys are compared normalised, the first match wins and non-text keys are skipped. A match is
    // read with parse_style, so a theme definition cannot name another theme style.
    for (const auto& entry : theme) {
        if (!entry.key.is_text() || normalize_style_name(entry.key.as_text()) != normalized)
            continue;
        if (!entry.value.is_text())
            throw MarkupError(
                fmt::format("theme style \"{}\" must be a text style definition, not {} {}",
                            entry.key.as_text(), entry.value.type_name(), entry.value.repr()));
        return parse_style(entry.value.as_text(), fmt::format("theme style \"{}\" (used by {})",
                                                              entry.key.as_text(), context));
    }
    // No theme entry matched: the name is read as a definition of its own.
    return parse_style(name, context);
}

}  // namespace brix::text
