/*
 * Scans plain text from left to right and reports the byte spans of quoted strings, paths, numbers
 * and the constants True, False and None, and names a style for each kind. A span may start only
 * at a boundary, where the preceding character is neither a word character nor a backslash. At a
 * boundary the end finders are tried in a fixed order, the first one that moves past the start
 * wins, and scanning resumes after that span. Where no span starts, the scan moves on by one
 * character or past a whole word.
 */
#include "brix/text/highlight.h"

#include <array>

namespace brix::text {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_word(char c) {
    return is_alpha(c) || is_digit(c) || c == '_';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_path_char(char c) {
    return is_word(c) || c == '/' || c == '\\' || c == '.' || c == '-' || c == '+' || c == '~' ||
           c == ':' || c == '@' || c == '%';
}

// End of the quoted string that starts at `pos`, or `pos` when it is not closed on its line.
std::size_t string_end(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    for (std::size_t i = pos + 1; i < text.size() && text[i] != '\n'; ++i) {
        // A backslash skips the next character, so an escaped quote does not close the string; a
        // line feed ends the search.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return pos;
}

// End of the path that starts at `pos`: a run of path characters with a
// separator and a letter or digit in it, without trailing punctuation.
std::size_t path_end(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    bool separator = false;
    bool word = false;
    while (end < text.size() && is_path_char(text[end])) {
        separator |= text[end] == '/' || text[end] == '\\';
        word |= is_word(text[end]);
        ++end;
    }
    while (end > pos && (text[end - 1] == '.' || text[end - 1] == ':')) --end;
    return separator && word ? end : pos;
}

// End of the number that starts at `pos`, or `pos` when no whole number starts there.
std::size_t number_end(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    auto digits = [&](auto predicate) {
        const std::size_t start = i;
        while (i < text.size() && predicate(text[i])) ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    // A hex literal needs a hex digit after "0x"; otherwise "0" is read as a decimal number and
    // the "x" after it makes the word check below reject the token.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        is_hex(text[i + 2])) {
        i += 2;
        digits(is_hex);
    } else {
        if (!digits(is_digit)) return pos;
        if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
            ++i;
            digits(is_digit);
        }
        if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            std::size_t save = i++;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            // An "e" with no digits after it is given back, and the word check below then rejects
            // the whole token, as in "1ex".
            if (!digits(is_digit)) i = save;
        }
    }
    // "1.2.3" and "12ab" are no numbers.
    if (i < text.size() &&
        (is_word(text[i]) || (text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1]))))
        return pos;
    return i;
}

std::size_t constant_end(std::string_view text, std::size_t pos) {
    for (std::string_view word : {"True", "False", "None"}) {
        // The constant must be followed by a non-word character or the end of the text, so "Nones"
        // does not match.
        if (text.substr(pos).starts_with(word) &&
            (pos + word.size() == text.size() || !is_word(text[pos + word.size()])))
            return pos + word.size();
    }
    return pos;
}

}  // namespace

std::vector<HighlightSpan> find_highlights(std::string_view text) {
    std::vector<HighlightSpan> spans;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char prev = pos > 0 ? text[pos - 1] : ' ';
        const char c = text[pos];
        // A backslash before a quote marks the quote as escaped, so it starts no string.
        const bool boundary = !is_word(prev) && prev != '\\';
        if (boundary && (c == '\'' || c == '"')) {
            if (std::size_t end = string_end(text, pos); end > pos) {
                spans.push_back({pos, end, HighlightKind::String});
                pos = end;
                continue;
            }
        }
        // No path, number or constant starts right after a dot, so in "x.5" the 5 is not read as a
        // number.
        if (boundary && is_path_char(c) && prev != '.') {
            struct Rule {
                std::size_t (*end_of)(std::string_view, std::size_t);
                HighlightKind kind;
            };
            // Paths are tried first, so "1/2" or "a/b" becomes one path rather than a number or
            // nothing.
            static constexpr Rule RULES[] = {{path_end, HighlightKind::Path},
                                             {number_end, HighlightKind::Number},
                                             {constant_end, HighlightKind::Constant}};
            bool matched = false;
            for (const Rule& rule : RULES) {
                if (std::size_t end = rule.end_of(text, pos); end > pos) {
                    spans.push_back({pos, end, rule.kind});
                    pos = end;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        // Skip the rest of a word so that no number starts inside it.
        if (is_word(c)) {
            while (pos < text.size() && is_word(text[pos])) ++pos;
        } else {
            ++pos;
        }
    }
    return spans;
}

std::string_view highlight_style(HighlightKind kind) {
    switch (kind) {
        case HighlightKind::String:
            return "green";
        case HighlightKind::Path:
            return "magenta";
        case HighlightKind::Number:
            return "bold cyan";
        case HighlightKind::Constant:
            return "italic magenta";
    }
    // Reached only for a value outside the enum's members.
    return "";
}

}  // namespace brix::text
