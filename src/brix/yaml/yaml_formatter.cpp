/*
 * Writes a Value tree as YAML text. Each dumps call makes a fresh Writer that walks the tree depth
 * first and appends to one output string. While it walks, the Writer keeps the path of the current
 * node in path_, so the comment lookup can be asked about each node as its line ends. Every scalar
 * goes through scalar() and then text(), which picks plain, single-quoted or double-quoted form
 * using the helpers above the class. Indent 0 switches to the one-line flow layout, which never
 * asks for comments.
 */
#include "brix/yaml/yaml_formatter.h"

#include <fmt/format.h>

#include "brix/text/utf8.h"
#include "brix/value/hide_confidential.h"
#include "brix/yaml/core_schema.h"

namespace brix::yaml {

namespace {

using text::next_code_point;

// Characters a YAML reader does not take raw inside a quoted scalar (or reads
// as line breaks), besides the ASCII line breaks themselves.
bool is_raw_printable(char32_t cp) {
    // A tab is the only control character allowed raw.
    if (cp == '\t') return true;
    // Refuses the C0 controls (this includes "\n" and "\r"), DEL and the C1 controls.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return false;
    // Refuses the Unicode line and paragraph separators, the byte order mark and the two
    // noncharacters FFFE and FFFF.
    return cp != 0x2028 && cp != 0x2029 && cp != 0xFEFF && cp != 0xFFFE && cp != 0xFFFF;
}

// True when `text` can go in single quotes: valid UTF-8 of printable
// characters on one line.
bool fits_single_quotes(std::string_view text) {
    while (!text.empty()) {
        auto [cp, length] = next_code_point(text);
        // A length of 0 means the bytes are not valid UTF-8; either that or one unprintable code
        // point rules out single quotes. For example, "a\nb" fails at the "\n".
        if (length == 0 || !is_raw_printable(cp)) return false;
        text.remove_prefix(length);
    }
    return true;
}

// Works byte by byte and only doubles the quote characters, so callers pass it only text that
// fits_single_quotes accepted: it's becomes 'it''s'.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Escapes whatever single quotes cannot hold: invalid UTF-8 bytes, the characters with YAML short
// escapes, and the other unprintable characters.
std::string double_quoted(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        auto [cp, length] = next_code_point(text);
        if (length == 0) {
            // Not UTF-8: the byte is kept as the character of the same number.
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case 0x1B:
                out += "\\e";
                break;
            case 0x85:
                out += "\\N";
                break;
            case 0x2028:
                out += "\\L";
                break;
            case 0x2029:
                out += "\\P";
                break;
            default:
                if (is_raw_printable(cp))
                    out.append(text.substr(0, length));
                else
                    out += cp <= 0xFF ? fmt::format("\\x{:02X}", static_cast<unsigned>(cp))
                                      : fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        }
        // Steps over the whole code point, which may be several bytes.
        text.remove_prefix(length);
    }
    return out + "\"";
}

// Booleans of the older YAML 1.1, quoted so that readers of that version
// read the same text.
bool is_yaml11_bool(std::string_view text) {
    for (std::string_view word :
         {"yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF"})
        if (text == word) return true;
    return false;
}

// True when `text` written plain reads back as the same text.
bool reads_back_plain(std::string_view text, bool flow) {
    // Empty text, text spanning lines and text with unprintable characters are never written
    // plain.
    if (text.empty() || !fits_single_quotes(text)) return false;
    const auto typed = resolve_plain_scalar(text);
    // If the core schema resolves the text to another type (for example "123" or "null"), or gives
    // nothing at all, plain form would change what the text reads back as.
    if (!typed || !typed->is_text() || is_yaml11_bool(text)) return false;
    // A YAML indicator character at the start would begin a sequence, a mapping, an alias, a tag,
    // a quoted scalar and so on.
    if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos)
        return false;
    // A reader would drop the outer blanks, and a trailing colon would make the text read as a
    // key.
    if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
    // Text starting with "..." could be taken for the document end marker.
    if (text.starts_with("...")) return false;
    if (text.find('\t') != std::string_view::npos) return false;
    // Inside the text, ": " would split it into a key and a value, and " #" would start a comment.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos)
        return false;
    // Only flow style also refuses flow indicators anywhere in the text. For example, "a,b" stays
    // plain in block style but is quoted inside [ ].
    return !flow || text.find_first_of(",[]{}:") == std::string_view::npos;
}

class Writer {
  public:
    // A missing indent means 4. A negative indent is refused here, before anything is written.
    Writer(const YamlFormatterOptions& options, const CommentLookup& comments)
        : options_(options), comments_(comments), indent_(options.indent.value_or(4)) {
        if (indent_ < 0)
            throw ValueError(fmt::format("YAML indent must not be negative: {}", indent_));
    }

    // Handles three cases. Indent 0 puts everything in flow form. A non-empty collection at the
    // root starts block lines at column 0, and those lines already end with "\n". Anything else,
    // including an empty collection, is one line followed by the root path's comment.
    std::string write(const Value& value) {
        if (indent_ == 0) {
            flow(value);
        } else if (is_open_collection(value)) {
            block_children(value, 0);
            return std::move(out_);
        } else {
            out_ += scalar(value, false, false);
            comment();
        }
        out_ += '\n';
        return std::move(out_);
    }

  private:
    // Empty collections do not count as open; they are written inline as "[]" or "{}" like
    // scalars.
    static bool is_open_collection(const Value& value) {
        return (value.is_map() && !value.as_map().empty()) ||
               (value.is_list() && !value.as_list().empty());
    }

    // The children of a non-empty collection, one per line: mapping keys or
    // sequence dashes at column `column`.
    void block_children(const Value& collection, std::size_t column) {
        const std::string margin(column, ' ');
        if (collection.is_map()) {
            for (const auto& entry : collection.as_map()) {
                out_ += margin;
                out_ += scalar(entry.key, true, false);
                out_ += ':';
                // The key is pushed before block_value so that comment() looks up this entry's
                // path. It is popped afterwards so the next key starts from the parent's path.
                path_.push_back(entry.key);
                block_value(entry.value, column + static_cast<std::size_t>(indent_));
                path_.pop_back();
            }
            return;
        }
        std::size_t index = 0;
        for (const auto& item : collection.as_list()) {
            out_ += margin;
            out_ += '-';
            path_.emplace_back(index++);
            // The content goes 2 columns past the dash, the width of "- ". With indent 4, a list
            // under a key at column 0 has its dashes at column 4 and the keys of a mapping element
            // at column 6.
            block_value(item, column + 2);
            path_.pop_back();
        }
    }

    // What follows a key's ":" or a dash: a scalar or empty collection on the
    // same line, else the comment and the collection from the next line on,
    // at `child_column`.
    void block_value(const Value& value, std::size_t child_column) {
        // The comment goes on the key or dash line itself, before the line break, because the
        // collection's own lines start below it.
        if (is_open_collection(value)) {
            comment();
            out_ += '\n';
            block_children(value, child_column);
            return;
        }
        out_ += ' ';
        out_ += scalar(value, false, false);
        comment();
        out_ += '\n';
    }

    // Nested empty collections come out as "{}" or "[]" through the same loops. Scalars are passed
    // flow=true so that flow indicators force quotes.
    void flow(const Value& value) {
        if (value.is_map()) {
            out_ += '{';
            const char* separator = "";
            for (const auto& entry : value.as_map()) {
                out_ += separator;
                out_ += scalar(entry.key, true, true);
                out_ += ": ";
                flow(entry.value);
                separator = ", ";
            }
            out_ += '}';
        } else if (value.is_list()) {
            out_ += '[';
            const char* separator = "";
            for (const auto& item : value.as_list()) {
                out_ += separator;
                flow(item);
                separator = ", ";
            }
            out_ += ']';
        } else {
            out_ += scalar(value, false, true);
        }
    }

    void comment() {
        // With no lookup given, no comment is ever written.
        if (!comments_) return;
        auto text = comments_(path_);
        if (!text) return;
        out_ += "  # ";
        // Line breaks become blanks so that the comment cannot spill onto a new YAML line.
        for (char c : *text) out_ += (c == '\n' || c == '\r') ? ' ' : c;
    }

    std::string scalar(const Value& value, bool key, bool flow) const {
        switch (value.type()) {
            case Value::Type::Null:
                return "null";
            case Value::Type::Bool:
                return value.as_bool() ? "true" : "false";
            case Value::Type::Int:
                return std::to_string(value.as_int());
            case Value::Type::Real:
                return format_real(value.as_real());
            case Value::Type::Decimal:
                return text(value.as_decimal().text, key, flow);
            case Value::Type::Text:
                return text(value.as_text(), key, flow);
            case Value::Type::Path:
                return text(value.str(), key, flow);
            case Value::Type::DateTime:
                // Date-times ignore the quote options and are quoted only when plain form would
                // not read back as text.
                return text(value.as_datetime().isoformat(' '), key, flow, false);
            case Value::Type::Confidential:
                // Only the masked form reaches the output, never the real text.
                return text(hide_confidential(value).str(), key, flow);
            case Value::Type::List:
                // A collection used as a key, and any non-empty collection that reaches here,
                // falls through to the throw below.
                if (value.as_list().empty() && !key) return "[]";
                break;
            case Value::Type::Map:
                if (value.as_map().empty() && !key) return "{}";
                break;
        }
        throw RepresenterError(
            fmt::format("Cannot represent {} object: {}", value.type_name(), value.repr()));
    }

    // A text in the style the options ask for, in quotes wherever plain would
    // read back as something else.
    std::string text(std::string_view text, bool key, bool flow,
                     bool quoted_by_option = true) const {
        // The checks run in order. For example, with the default options the key name is written
        // plain, while the value abc becomes 'abc' and the key true becomes 'true'.
        if (!fits_single_quotes(text)) return double_quoted(text);
        const bool quote = quoted_by_option && (key ? options_.quote_keys : options_.quote_values);
        if (!quote && reads_back_plain(text, flow)) return std::string(text);
        return single_quoted(text);
    }

    // options_ and comments_ are references, so a Writer must not outlive the arguments of dumps.
    const YamlFormatterOptions& options_;
    const CommentLookup& comments_;
    int indent_;
    // This is the path of the node being written: mapping keys and list indices from the root. It
    // is empty at the root.
    NodePath path_;
    // write moves this string out, so each Writer serves a single write call.
    std::string out_;
};

}  // namespace

YamlFormatter::YamlFormatter(YamlFormatterOptions options) : options_(options) {}

// A new Writer per call means nothing carries over from one call to the next.
std::string YamlFormatter::dumps(const Value& value, const CommentLookup& comments) const {
    return Writer(options_, comments).write(value);
}

YamlFormatter yaml_formatter(YamlFormatterOptions options) {
    return YamlFormatter(options);
}

std::string dump_yaml_text(const Value& value, const YamlFormatterOptions& options,
                           const CommentLookup& comments) {
    std::string text = yaml_formatter(options).dumps(value, comments);
    // If the text were all blanks, find_last_not_of would give npos, npos + 1 would wrap to 0, and
    // the whole text would be erased.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

}  // namespace brix::yaml
