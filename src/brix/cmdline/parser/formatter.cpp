/*
 * Lays out plain-text help. `split_words`, `split_lines` and `fill` wrap words greedily by visible
 * width. `wrap_text` either fills all words at once or, with paragraphs preserved, wraps each
 * blank-line-separated paragraph on its own and keeps "\b"-marked ones verbatim.
 * `make_default_short_help` cuts the first sentence to a length. `HelpFormatter` appends to one
 * buffer, and its writers use `current_indent_` and `width_` to place usage lines, headings, text
 * and two-column lists. `Section` and `Indentation` pair an `indent` with a `dedent` by scope.
 */
#include "brix/cmdline/parser/formatter.h"

#include <algorithm>

#include "brix/text/strip_ansi.h"

namespace brix::cmdline::parser {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Runs of blanks of any length separate words, so empty or all-blank text gives no words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A trailing line feed yields a final empty line, and empty text yields one empty line. This is
// why the loop runs while `start` equals the size.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Byte length of the longest prefix of `word` that takes at most `columns`.
std::size_t prefix_bytes_for_columns(std::string_view word, int columns) {
    // Each UTF-8 code point, a lead byte plus its 10xxxxxx continuation bytes, counts as one
    // column. With `columns` 2, "héllo" gives 3 bytes ("hé").
    std::size_t i = 0;
    int used = 0;
    while (i < word.size()) {
        std::size_t next = i + 1;
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
            ++next;
        if (used + 1 > columns) break;
        ++used;
        i = next;
    }
    return i;
}

// Greedy filling of words into lines of at most `width` columns, prefixes
// included; words longer than a line are broken.
std::string fill(const std::vector<std::string_view>& words, int width,
                 std::string_view initial_indent, std::string_view subsequent_indent) {
    // Lines are collected and joined with line feeds only at the end, so the result has no
    // trailing line feed.
    std::vector<std::string> lines;
    std::string line(initial_indent);
    bool line_has_word = false;
    const auto start_new_line = [&] {
        lines.push_back(line);
        line.assign(subsequent_indent);
        line_has_word = false;
    };
    for (std::string_view word : words) {
        while (!word.empty()) {
            // The separating space counts against the room only when the line already holds a
            // word.
            const int room = width - brix::text::visible_width(line) - (line_has_word ? 1 : 0);
            const int len = brix::text::visible_width(word);
            if (len <= room) {
                if (line_has_word) line += ' ';
                line += word;
                line_has_word = true;
                word = {};
            } else if (line_has_word) {
                // The word moves to a fresh line and is tried again there.
                start_new_line();
            } else {
                // Even an empty line cannot hold the word: break it.
                std::size_t take = prefix_bytes_for_columns(word, std::max(room, 1));
                line += word.substr(0, take);
                word.remove_prefix(take);
                line_has_word = true;
                if (!word.empty()) start_new_line();
            }
        }
    }
    // A line holding only an indentation is dropped, so no words give an empty string.
    if (line_has_word) lines.push_back(line);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::string wrap_text(std::string_view text, int width, std::string_view initial_indent,
                      std::string_view subsequent_indent, bool preserve_paragraphs) {
    // Without paragraph handling, line breaks and blank lines are ordinary spaces.
    if (!preserve_paragraphs)
        return fill(split_words(text), width, initial_indent, subsequent_indent);

    struct Paragraph {
        std::size_t indent = 0;
        bool raw = false;
        std::vector<std::string_view> lines;
    };
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    const auto flush = [&] {
        if (current.lines.empty()) return;
        const std::string_view first = current.lines.front();
        // The paragraph's extra indentation is the leading spaces and tabs of its first line. That
        // line is non-blank, so it holds a character that is neither.
        current.indent = first.find_first_not_of(" \t");
        // The "\b" marker line is dropped, but its indentation, measured above, still applies to
        // the raw lines.
        if (trim(first) == "\b") {
            current.raw = true;
            current.lines.erase(current.lines.begin());
        }
        paragraphs.push_back(std::move(current));
        current = Paragraph{};
    };
    for (std::string_view line : split_lines(text)) {
        // Several blank lines in a row still end just one paragraph, because `flush` ignores an
        // empty one.
        if (trim(line).empty()) {
            flush();
        } else {
            current.lines.push_back(line);
        }
    }
    flush();

    std::string out;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const Paragraph& para = paragraphs[p];
        // Paragraphs are always separated by exactly one empty line, however many there were.
        if (p) out += "\n\n";
        const std::string extra(para.indent, ' ');
        const std::string first_indent = std::string(initial_indent) + extra;
        const std::string next_indent = std::string(subsequent_indent) + extra;
        // Raw lines are kept one per line, after the indentation plus the marker's indent. Their
        // own leading whitespace stays and only trailing blanks are cut.
        if (para.raw) {
            for (std::size_t i = 0; i < para.lines.size(); ++i) {
                if (i) out += '\n';
                out += i == 0 ? first_indent : next_indent;
                std::string_view line = para.lines[i];
                while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
                out += line;
            }
        } else {
            // The words of all lines are joined, so the paragraph's line breaks are refilled.
            std::vector<std::string_view> words;
            for (std::string_view line : para.lines) {
                auto w = split_words(line);
                words.insert(words.end(), w.begin(), w.end());
            }
            out += fill(words, width, first_indent, next_indent);
        }
    }
    return out;
}

// "Extract files. Then more." with the default 45 gives "Extract files.".
std::string make_default_short_help(std::string_view help, int max_length) {
    // Only the first paragraph counts.
    const std::size_t blank_line = help.find("\n\n");
    const std::vector<std::string_view> words =
        split_words(blank_line == std::string_view::npos ? help : help.substr(0, blank_line));
    if (words.empty()) return {};
    // A sentence that ends within the first paragraph ends the short help.
    std::size_t last = words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Words are never empty, so `back()` is always valid.
        if (words[i].back() == '.') {
            last = i + 1;
            break;
        }
    }
    int total = 0;
    for (std::size_t i = 0; i < last; ++i)
        total += brix::text::visible_width(words[i]) + (i ? 1 : 0);
    std::string out;
    // When the sentence fits, it is returned whole, with single spaces between words.
    if (total <= max_length) {
        for (std::size_t i = 0; i < last; ++i) {
            if (i) out += ' ';
            out += words[i];
        }
        return out;
    }
    // Too long: as many whole words as fit before "...".
    int used = 0;
    for (std::size_t i = 0; i < last; ++i) {
        const int add = brix::text::visible_width(words[i]) + (i ? 1 : 0);
        // The 3 columns reserved for "..." count. With `max_length` 10 and "Extract all files.",
        // "Extract" uses 7, which fits with the dots, and "all" would reach 11, so the result is
        // "Extract...".
        if (used + add + 3 > max_length) break;
        if (i) out += ' ';
        out += words[i];
        used += add;
    }
    return out + "...";
}

// Terminal 120 with no maximum gives min(120, 80) - 2 = 78. Terminal 40 gives 38, raised to 50.
HelpFormatter::HelpFormatter(std::optional<int> terminal_width, std::optional<int> max_width,
                             int indent_increment)
    : indent_increment_(indent_increment),
      width_(std::max(std::min(terminal_width.value_or(80), max_width.value_or(80)) - 2, 50)) {}

// The prefix is right-aligned so it ends at the current indentation. Continuation lines of the
// arguments line up under the first argument.
void HelpFormatter::write_usage(std::string_view prog, std::string_view args,
                                std::string_view prefix) {
    std::string usage_prefix(
        static_cast<std::size_t>(std::max(0, current_indent_ - brix::text::visible_width(prefix))),
        ' ');
    usage_prefix += prefix;
    usage_prefix += prog;
    usage_prefix += ' ';
    const int text_width = width_ - current_indent_;
    // Arguments stay beside the program name only if at least 20 columns remain. With width 78,
    // "Usage: valdex extract " (22) leaves enough.
    if (text_width >= brix::text::visible_width(usage_prefix) + 20) {
        const std::string indent(static_cast<std::size_t>(brix::text::visible_width(usage_prefix)),
                                 ' ');
        write(wrap_text(args, text_width, usage_prefix, indent));
    } else {
        // The program name leaves too little room: arguments go below it.
        write(usage_prefix);
        write("\n");
        // Below the name, the arguments are indented four past the larger of the current
        // indentation and the prefix width.
        const std::string indent(
            static_cast<std::size_t>(std::max(current_indent_, brix::text::visible_width(prefix)) +
                                     4),
            ' ');
        write(wrap_text(args, text_width, indent, indent));
    }
    write("\n");
}

void HelpFormatter::write_heading(std::string_view heading) {
    write(std::string(static_cast<std::size_t>(current_indent_), ' '));
    write(heading);
    write(":\n");
}

// Writes the empty line only after earlier output, so a page never starts with one.
void HelpFormatter::write_paragraph() {
    if (!buffer_.empty()) write("\n");
}

void HelpFormatter::write_text(std::string_view text) {
    const std::string indent(static_cast<std::size_t>(current_indent_), ' ');
    // `render_help_text` runs before wrapping, so wrapping sees the rendered text.
    write(wrap_text(render_help_text(text), width_, indent, indent, true));
    write("\n");
}

void HelpFormatter::write_dl(const std::vector<std::pair<std::string, std::string>>& rows,
                             int col_max, int col_spacing) {
    int widest = 0;
    for (const auto& row : rows) widest = std::max(widest, brix::text::visible_width(row.first));
    // Entries "-d, --debug" (11) and "--output PATH" (13) with `col_max` 30 put the second column
    // at 15.
    const int first_col = std::min(widest, col_max) + col_spacing;
    const std::string indent(static_cast<std::size_t>(current_indent_), ' ');
    for (const auto& [first, second] : rows) {
        write(indent);
        write(first);
        // A row without text is just its first column.
        if (second.empty()) {
            write("\n");
            continue;
        }
        // An entry wider than the column limit keeps its full width, and its text starts on the
        // next line at the second column.
        if (brix::text::visible_width(first) <= first_col - col_spacing) {
            write(std::string(
                static_cast<std::size_t>(first_col - brix::text::visible_width(first)), ' '));
        } else {
            write("\n");
            write(std::string(static_cast<std::size_t>(first_col + current_indent_), ' '));
        }
        // At least 10 columns are kept for the second column's text.
        const int text_width = std::max(width_ - first_col - 2, 10);
        const std::string wrapped = wrap_text(render_help_text(second), text_width, "", "", true);
        const std::vector<std::string_view> lines = split_lines(wrapped);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Continuation lines are indented to the second column; the empty lines between
            // paragraphs stay empty.
            if (i && !lines[i].empty())
                write(std::string(static_cast<std::size_t>(first_col + current_indent_), ' '));
            write(lines[i]);
            write("\n");
        }
    }
}

// The content is indented once here and dedented once by the destructor.
HelpFormatter::Section::Section(HelpFormatter& f, std::string_view heading) : f_(f) {
    f_.write_paragraph();
    f_.write_heading(heading);
    f_.indent();
}

}  // namespace brix::cmdline::parser
