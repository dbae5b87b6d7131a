/*
 * Splits a template into literal text and "$NAME" or "${NAME}" placeholders with one left-to-right
 * scanner, `scan`, which both public functions share. `scan` hands each literal run and each name
 * to two callbacks in text order. `parse_placeholders` collects them into pieces, and
 * `substitute_placeholders` writes the result straight away. A "$" that starts nothing valid goes
 * to `bad_placeholder`, which turns the byte offset into a line and column for the error.
 */
#include "brix/text/placeholders.h"

#include "brix/value/value.h"

namespace brix::text {
namespace {

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// The end of the name that starts at `pos` (`pos` itself when there is none).
std::size_t name_end(std::string_view text, std::size_t pos) {
    // Returns `pos` unchanged when no name starts there, and callers compare against it to detect
    // an empty name; for "9x" at `pos` the result is `pos`.
    if (pos >= text.size() || !is_name_start(text[pos])) return pos;
    // The pre-increment skips the start character already checked; the loop stops at the first
    // non-name character or at the end.
    while (++pos < text.size() && is_name_char(text[pos])) {
    }
    return pos;
}

[[noreturn]] void bad_placeholder(std::string_view text, std::size_t pos) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    throw PlaceholderSyntaxError("Invalid placeholder at line " + std::to_string(line) +
                                 ", column " + std::to_string(pos - line_start + 1) + " of " +
                                 brix::quote_text(text));
}

// Calls `literal(text)` and `placeholder(name)` for the pieces of `text` in
// order, as long as they return; throws PlaceholderSyntaxError on a bad "$".
template <typename Literal, typename Placeholder>
void scan(std::string_view text, Literal&& literal, Placeholder&& placeholder) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t dollar = text.find('$', pos);
        // When no "$" remains, `dollar` is npos, so the length is huge and `substr` takes the
        // whole tail as the last literal.
        literal(text.substr(pos, dollar - pos));
        if (dollar == std::string_view::npos) break;
        const std::size_t next = dollar + 1;
        // "$$" emits one "$" and skips both characters.
        if (next < text.size() && text[next] == '$') {
            literal("$");
            pos = next + 1;
        } else if (next < text.size() && text[next] == '{') {
            const std::size_t end = name_end(text, next + 1);
            // Rejects empty braces ("${}"), a text that ends before "}", and a name followed by
            // anything else, such as "${a-b}".
            if (end == next + 1 || end >= text.size() || text[end] != '}')
                bad_placeholder(text, dollar);
            placeholder(std::string(text.substr(next + 1, end - next - 1)));
            pos = end + 1;
        } else {
            // The unbraced form takes the longest name: "$ab1c" gives "ab1c". A digit, blank or
            // end of text right after "$" leaves `end == next` and fails.
            const std::size_t end = name_end(text, next);
            if (end == next) bad_placeholder(text, dollar);
            placeholder(std::string(text.substr(next, end - next)));
            pos = end;
        }
    }
}

}  // namespace

std::vector<PlaceholderPiece> parse_placeholders(std::string_view text) {
    std::vector<PlaceholderPiece> pieces;
    std::string literal;
    scan(
        text, [&](std::string_view part) { literal += part; },
        [&](std::string name) {
            // Each placeholder closes a piece holding the literal text gathered since the previous
            // one: "a$x$y" gives {"a", x} and {"", y}.
            pieces.push_back({std::move(literal), std::move(name)});
            literal.clear();
        });
    // Adds a nameless piece for trailing text. An empty text yields the single piece {"", none},
    // so the result is never empty; "a$x" yields only {"a", x}.
    if (!literal.empty() || pieces.empty()) pieces.push_back({std::move(literal), std::nullopt});
    return pieces;
}

std::string substitute_placeholders(std::string_view text,
                                    const std::function<std::string(const std::string&)>& lookup) {
    std::string out;
    out.reserve(text.size());
    scan(
        text, [&](std::string_view part) { out += part; },
        [&](const std::string& name) { out += lookup(name); });
    return out;
}

}  // namespace brix::text
