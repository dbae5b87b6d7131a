/*
 * Renders console markup in three stages. flatten joins the pieces into one Source with a literal
 * flag per byte. MarkupParser walks it, keeping a stack of open tags, and yields StyledText: the
 * plain text with a style index per byte. Emitter splits the plain text at line feeds, wraps each
 * line by words and writes each run of equally styled bytes, with SGR and OSC 8 sequences when
 * colour is on. escape_markup uses the parser's tag_end test, so it escapes exactly what the
 * parser would read as a tag.
 */
#include "brix/text/markup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "brix/text/highlight.h"

namespace brix::text {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The markup source as one text with a flag per byte: literal bytes are text
// to show, never tag syntax.
struct Source {
    std::string text;
    // One flag per byte of text, so both always have the same length.
    std::vector<bool> literal;

    // True when byte `i` is the markup character `c`.
    bool is_markup(std::size_t i, char c) const { return text[i] == c && !literal[i]; }
};

Source flatten(std::span<const MarkupPiece> pieces) {
    Source source;
    for (const MarkupPiece& piece : pieces) {
        source.text += piece.text;
        source.literal.insert(source.literal.end(), piece.text.size(), piece.literal);
    }
    return source;
}

// Position of the "]" that ends the tag opened at `open`, or NONE when the
// bracket there starts no tag.
std::size_t tag_end(const Source& source, std::size_t open) {
    // Checking open + 1 first keeps a '[' at the very end from reading past the text.
    if (!source.is_markup(open, '[') || open + 1 >= source.text.size()) return NONE;
    const char first = source.text[open + 1];
    if (!is_alpha(first) && first != '/' && first != '#' && first != '@') return NONE;
    for (std::size_t i = open + 1; i < source.text.size(); ++i) {
        // A second markup '[' before any ']' means this bracket opens no tag, though the later one
        // may. Literal brackets are skipped, so a literal ']' inside a tag never ends it.
        if (source.is_markup(i, '[')) return NONE;
        if (source.is_markup(i, ']')) return i;
    }
    return NONE;
}

// Control characters would end the OSC sequence early and let a URL write
// its own escape sequences; they never belong in a URL.
std::string sanitized_url(std::string_view url) {
    std::string out;
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Drops C0 controls and DEL; bytes from 0x80 up, including UTF-8 sequences, are kept.
        if (byte >= 0x20 && byte != 0x7F) out += c;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Plain text with the index of its markup style per byte (0: no style).
struct StyledText {
    std::string plain;
    // Index into styles for each byte of plain; index 0 is the empty style that styles starts
    // with.
    std::vector<std::uint32_t> style_of;
    std::vector<TextStyle> styles{TextStyle{}};
};

// Each change to the open-tag stack pushes a newly combined style and points current_ at it, so
// bytes appended afterwards carry that index.
class MarkupParser {
  public:
    MarkupParser(const Source& source, const brix::Map& theme) : source_(source), theme_(theme) {}

    StyledText parse() {
        const std::string& text = source_.text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // A run of n markup backslashes before a tag shows n/2 backslashes and, when n is odd,
            // the tag's '[' as text. With three backslashes before "[b]" the output is one
            // backslash and "[b]", since the remaining "b]" is copied byte by byte. Before
            // anything else the run is copied as it is.
            if (source_.is_markup(pos, '\\')) {
                std::size_t run_end = pos;
                while (run_end < text.size() && source_.is_markup(run_end, '\\')) ++run_end;
                const std::size_t count = run_end - pos;
                if (tag_end(source_, run_end) == NONE) {
                    append(text.substr(pos, count));
                    pos = run_end;
                    continue;
                }
                append(std::string(count / 2, '\\'));
                pos = run_end;
                if (count % 2 == 1) {
                    append("[");  // an escaped tag: the rest of it is plain text
                    ++pos;
                }
                continue;
            }
            // position is the byte offset of '[' in the flattened source and appears only in error
            // messages.
            if (const std::size_t end = tag_end(source_, pos); end != NONE) {
                apply_tag(pos, text.substr(pos + 1, end - pos - 1));
                pos = end + 1;
                continue;
            }
            append(std::string_view(text).substr(pos, 1));
            ++pos;
        }
        return std::move(out_);
    }

  private:
    struct OpenTag {
        std::string name;
        TextStyle style;
    };

    void append(std::string_view text) {
        out_.plain += text;
        out_.style_of.insert(out_.style_of.end(), text.size(), current_);
    }

    void apply_tag(std::size_t position, std::string_view content) {
        const std::string tag = "[" + std::string(content) + "]";
        const std::string where = fmt::format("markup tag \"{}\" at position {}", tag, position);
        // Messages quote the untrimmed tag; matching uses the trimmed, normalised content.
        content = trimmed(content);
        if (content.starts_with('/')) {
            close_tag(normalize_style_name(content.substr(1)), where);
        } else if (const std::size_t equals = content.find('='); equals != NONE) {
            const std::string name = normalize_style_name(content.substr(0, equals));
            if (name != "link") throw MarkupError("unknown " + where);
            TextStyle style;
            style.link = sanitized_url(trimmed(content.substr(equals + 1)));
            if (style.link.empty()) throw MarkupError("missing URL in " + where);
            open_tag({name, std::move(style)});
        } else {
            // The tag's name is its normalised content, so "[Bold  Red]" is closed by "[/bold
            // red]"; the style comes from the theme first, then from the words themselves.
            open_tag({normalize_style_name(content), resolve_style(content, theme_, where)});
        }
    }

    void open_tag(OpenTag tag) {
        open_.push_back(std::move(tag));
        restyle();
    }

    void close_tag(const std::string& name, const std::string& where) {
        if (name.empty()) {
            if (open_.empty()) throw MarkupError("closing " + where + " has nothing to close");
            open_.pop_back();
        } else {
            const auto match = std::find_if(open_.rbegin(), open_.rend(),
                                            [&](const OpenTag& tag) { return tag.name == name; });
            if (match == open_.rend())
                throw MarkupError("closing " + where + " does not match any open tag");
            // Removes the innermost tag of that name and leaves tags opened inside it open:
            // "[b][i]x[/b]y" keeps italic on y. base() of the next reverse iterator is the matched
            // element.
            open_.erase(std::next(match).base());
        }
        restyle();
    }

    // Combines open tags from outermost to innermost, so inner colours and links replace outer
    // ones while flags add up. Each call appends a new style, so styles grows with every tag
    // change.
    void restyle() {
        if (open_.empty()) {
            current_ = 0;
            return;
        }
        TextStyle combined;
        for (const OpenTag& tag : open_) combined = combined.overlaid(tag.style);
        out_.styles.push_back(std::move(combined));
        current_ = static_cast<std::uint32_t>(out_.styles.size() - 1);
    }

    const Source& source_;
    const brix::Map& theme_;
    std::vector<OpenTag> open_;
    std::uint32_t current_ = 0;
    StyledText out_;
};

using Range = std::pair<std::size_t, std::size_t>;

// Counts bytes that are not UTF-8 continuation bytes: one column per code point, wide characters
// included.
std::uint64_t columns(std::string_view text) {
    return static_cast<std::uint64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation_byte(c); }));
}

// Offset `count` characters after `pos`.
std::size_t advance_columns(std::string_view text, std::size_t pos, std::uint64_t count) {
    for (; count > 0 && pos < text.size(); --count) {
        ++pos;
        while (pos < text.size() && is_continuation_byte(text[pos])) ++pos;
    }
    return pos;
}

// Breaks one line into ranges of at most `width` columns: words move to the
// next line whole, blanks at a break are dropped, and a word longer than the
// width is cut into pieces.
std::vector<Range> wrap_line(std::string_view line, std::uint64_t width) {
    // A width of 0 is treated as 1 so that cutting a long word always makes progress.
    width = std::max<std::uint64_t>(width, 1);
    std::vector<Range> ranges;
    std::size_t range_start = 0;
    std::size_t last_word_end = 0;
    bool has_word = false;
    std::uint64_t column = 0;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t word_start = pos;
        while (pos < line.size() && !is_blank(line[pos])) ++pos;
        const std::size_t word_end = pos;
        while (pos < line.size() && is_blank(line[pos])) ++pos;

        const auto word = line.substr(word_start, word_end - word_start);
        // A word moves to a new range only when another word is already on this line; that range
        // ends at the previous word's end, dropping the blanks between them.
        if (has_word && column + columns(word) > width) {
            ranges.emplace_back(range_start, last_word_end);
            range_start = word_start;
            column = 0;
        }
        std::size_t rest = word_start;
        // Cuts the word while its remainder does not fit, filling the room left on the line. At
        // width 3, "abcdefg" gives ranges 0-3 and 3-6, and g starts the next range.
        while (column + columns(line.substr(rest, word_end - rest)) > width) {
            const std::uint64_t room = width > column ? width - column : 0;
            const std::size_t cut = advance_columns(line, rest, room);
            ranges.emplace_back(range_start, cut);
            range_start = rest = cut;
            column = 0;
        }
        // Blanks count one column per byte. At width 5, "aa bb cc" reaches column 6 after bb, so
        // cc moves on and the first range ends at byte 5.
        column += columns(line.substr(rest, word_end - rest)) + (pos - word_end);
        if (word_end > word_start) {
            has_word = true;
            last_word_end = word_end;
        }
    }
    // The last range runs to the end of the line, trailing blanks included; an empty line gives
    // one empty range.
    ranges.emplace_back(range_start, line.size());
    return ranges;
}

class Emitter {
  public:
    // Each highlight span marks its bytes with its kind plus one; where spans overlap, later ones
    // win.
    Emitter(const StyledText& styled, const RenderOptions& options)
        : styled_(styled), options_(options), highlight_of_(styled.plain.size(), 0) {
        // An empty base style means none; otherwise it resolves through the theme like a tag and
        // can throw MarkupError here.
        if (!options.style.empty())
            base_ = resolve_style(options.style, options.theme,
                                  fmt::format("base style \"{}\"", options.style));
        if (options.highlight) {
            for (const HighlightSpan& span : find_highlights(styled.plain)) {
                std::fill(highlight_of_.begin() + static_cast<std::ptrdiff_t>(span.begin),
                          highlight_of_.begin() + static_cast<std::ptrdiff_t>(span.end),
                          static_cast<std::uint8_t>(span.kind) + 1);
            }
        }
    }

    std::string emit() {
        const std::string_view plain = styled_.plain;
        bool first = true;
        std::size_t line_start = 0;
        while (true) {
            // Line feeds of the plain text are not copied; every line and every wrapped range is
            // separated by the '\n' written before it. Wrap offsets are relative to the line,
            // hence the line_start shift.
            const std::size_t line_end = std::min(plain.find('\n', line_start), plain.size());
            for (const auto& [begin, end] :
                 wrap_line(plain.substr(line_start, line_end - line_start), options_.width)) {
                if (!first) out_ += '\n';
                first = false;
                emit_range(line_start + begin, line_start + end);
            }
            if (line_end == plain.size()) break;
            line_start = line_end + 1;
        }
        return std::move(out_);
    }

  private:
    // Emits bytes [begin, end) of one line, one escape sequence per run of
    // bytes with the same style.
    void emit_range(std::size_t begin, std::size_t end) {
        std::size_t pos = begin;
        while (pos < end) {
            // A run ends where either the markup style index or the highlight kind changes.
            const auto same_style = [&](std::size_t i) {
                return styled_.style_of[i] == styled_.style_of[pos] &&
                       highlight_of_[i] == highlight_of_[pos];
            };
            std::size_t run_end = pos;
            while (run_end < end && same_style(run_end)) ++run_end;
            emit_run(std::string_view(styled_.plain).substr(pos, run_end - pos), style_at(pos));
            pos = run_end;
        }
    }

    // Layers bottom to top: base, highlight, markup, so tag colours win over highlighting and the
    // base style.
    TextStyle style_at(std::size_t pos) const {
        TextStyle style = base_;
        if (highlight_of_[pos] != 0)
            style = style.overlaid(highlight_styles_[highlight_of_[pos] - 1]);
        return style.overlaid(styled_.styles[styled_.style_of[pos]]);
    }

    void emit_run(std::string_view text, const TextStyle& style) {
        // Without colour the text goes out bare; tags were still parsed and removed.
        if (!options_.color) {
            out_ += text;
            return;
        }
        // Each run is wrapped in its own OSC 8 link and SGR sequence and reset after, so every run
        // restates its full style.
        if (!style.link.empty()) out_ += "\x1b]8;;" + style.link + "\x1b\\";
        const std::string sgr = style.sgr_parameters();
        if (sgr.empty()) {
            out_ += text;
        } else {
            out_ += "\x1b[" + sgr + "m";
            out_ += text;
            out_ += "\x1b[0m";
        }
        if (!style.link.empty()) out_ += "\x1b]8;;\x1b\\";
    }

    static std::array<TextStyle, 4> make_highlight_styles() {
        std::array<TextStyle, 4> styles;
        // Indexed by the kind's numeric value, matching highlight_of_ minus one.
        for (HighlightKind kind : {HighlightKind::String, HighlightKind::Path,
                                   HighlightKind::Number, HighlightKind::Constant})
            styles[static_cast<std::size_t>(kind)] =
                parse_style(highlight_style(kind), "highlighting");
        return styles;
    }

    const StyledText& styled_;
    const RenderOptions& options_;
    std::vector<std::uint8_t> highlight_of_;  // 0 or the highlight kind + 1
    TextStyle base_;
    std::array<TextStyle, 4> highlight_styles_ = make_highlight_styles();
    std::string out_;
};

}  // namespace

// The emitter only refers to styled, which lives until this call returns.
std::string render_markup(std::span<const MarkupPiece> pieces, const RenderOptions& options) {
    const Source source = flatten(pieces);
    const StyledText styled = MarkupParser(source, options.theme).parse();
    return Emitter(styled, options).emit();
}

std::string render_markup(std::string_view markup, const RenderOptions& options) {
    const MarkupPiece piece{markup, false};
    return render_markup(std::span<const MarkupPiece>(&piece, 1), options);
}

std::string escape_markup(std::string_view text) {
    // All bytes are non-literal, so tag_end finds the tags an ordinary render would.
    const Source source{std::string(text), std::vector<bool>(text.size(), false)};
    std::string out;
    std::size_t backslashes = 0;  // the run of backslashes just copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A copied run of n backslashes becomes 2n + 1: one backslash before "[b]" turns into
        // three, which render as one backslash and a literal "[b]".
        if (text[i] == '[' && tag_end(source, i) != NONE) {
            // Doubled backslashes stay backslashes; one more makes the tag literal.
            out.append(backslashes + 1, '\\');
        }
        out += text[i];
        backslashes = text[i] == '\\' ? backslashes + 1 : 0;
    }
    out.append(backslashes, '\\');
    return out;
}

}  // namespace brix::text
