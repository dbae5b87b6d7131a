/*
 * Text helpers for console output that count UTF-8 code points instead of bytes, plus lazy text
 * sources built as closures. line_chunks_to_lines and overwrite_adjacent_lines keep their position
 * in a State held by shared_ptr, so every copy of the returned TextSource advances the same
 * sequence. They chain: raw output chunks become whole lines, which become chunks in which
 * matching lines redraw one another.
 */
#include "qv/line_tools.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "brix/errors/error.h"
#include "brix/term/console.h"
#include "brix/text/lines.h"
#include "brix/text/strip_ansi.h"

namespace qv {
namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The code point that ends just before `end`, and where it starts. Bytes that
// are not valid UTF-8 count as code points of their own.
std::pair<char32_t, std::size_t> code_point_before(std::string_view text, std::size_t end) {
    // Needs end > 0. It walks back over at most three continuation bytes to find the lead byte.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation_byte(text[start])) --start;
    auto lead = static_cast<unsigned char>(text[start]);
    std::size_t length = end - start;
    std::size_t expected = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
    // A lead byte whose expected length disagrees with the bytes found, or a stray continuation
    // byte, makes the last byte count alone.
    if (expected != length) return {static_cast<unsigned char>(text[end - 1]), end - 1};
    // For "é" (C3 A9) with end 2: start 0, lead C3 expects 2, cp = 0xC3 & 0x1F = 0x03, then (0x03
    // << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = start + 1; i < end; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return {cp, start};
}

// Where the trailing white space of `line` begins.
std::size_t trailing_white_space_start(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0) {
        auto [cp, start] = code_point_before(line, end);
        if (!brix::text::is_white_space(cp)) break;
        end = start;
    }
    return end;
}

// Byte offsets at which the code points of `text` start.
std::vector<std::size_t> code_point_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation_byte(text[i])) starts.push_back(i);
    }
    return starts;
}

}  // namespace

std::string expand_tabs(std::string_view line) {
    constexpr std::size_t TAB_SIZE = 4;
    // Tabs inside the trailing white space are copied untouched. column counts code points, so
    // "ab\tc" reaches the tab at column 2 and gets 4 - 2 = 2 blanks: "ab  c".
    std::size_t content_end = trailing_white_space_start(line);
    std::string out;
    out.reserve(line.size() + 8);
    std::size_t column = 0;
    for (std::size_t i = 0; i < content_end; ++i) {
        char c = line[i];
        if (c == '\t') {
            std::size_t blanks = TAB_SIZE - column % TAB_SIZE;
            out.append(blanks, ' ');
            column += blanks;
            continue;
        }
        out += c;
        if (!is_continuation_byte(c)) ++column;
    }
    out.append(line.substr(content_end));
    return out;
}

std::string elide_middle(std::string_view line, int width, int dots) {
    std::string plain = brix::text::strip_ansi(line);
    // Too narrow for anything but the dots, this gives width dots, or "" when width is negative.
    // Past this point, a text that fits is returned stripped of escapes but uncut.
    if (width <= dots) return std::string(static_cast<std::size_t>(std::max(width, 0)), '.');
    std::vector<std::size_t> starts = code_point_starts(plain);
    auto length = static_cast<int>(starts.size());
    if (length <= width) return plain;
    // With width 10, dots 3 and a 20-code-point text: head 3 and tail 4, so 3 + 3 + 4 = 10 code
    // points.
    int head = (width - dots) / 2;
    int tail = width - head - dots;
    std::string out = plain.substr(0, starts[static_cast<std::size_t>(head)]);
    out.append(static_cast<std::size_t>(dots), '.');
    out += plain.substr(starts[static_cast<std::size_t>(length - tail)]);
    return out;
}

TextSource line_chunks_to_lines(TextSource chunks) {
    struct State {
        TextSource chunks;
        std::deque<std::string> ready;
        std::string current;
        bool input_done = false;
    };
    // Held by shared_ptr because std::function needs a copyable callable; all copies then share
    // one state.
    auto state = std::make_shared<State>(State{std::move(chunks), {}, {}, false});
    return [state]() -> std::optional<std::string> {
        while (state->ready.empty() && !state->input_done) {
            std::optional<std::string> chunk = state->chunks();
            // An empty chunk ends the input just as nothing does. An unfinished last line is
            // completed with "\n", so each line handed out ends with one.
            if (!chunk || chunk->empty()) {
                state->input_done = true;
                if (!state->current.empty())
                    state->ready.push_back(std::move(state->current) + "\n");
                break;
            }
            for (std::string_view piece : brix::text::split_lines(*chunk)) {
                state->current += piece;
                // A piece without a line end stays in current and is continued by the next chunk.
                if (piece.ends_with('\n')) {
                    state->ready.push_back(std::move(state->current));
                    state->current.clear();
                }
            }
        }
        if (state->ready.empty()) return std::nullopt;
        std::string line = std::move(state->ready.front());
        state->ready.pop_front();
        return line;
    };
}

TextSource overwrite_adjacent_lines(TextSource lines,
                                    std::function<bool(std::string_view)> predicate) {
    struct State {
        TextSource lines;
        std::function<bool(std::string_view)> predicate;
        bool postponed = false;
        bool done = false;
    };
    auto state =
        std::make_shared<State>(State{std::move(lines), std::move(predicate), false, false});
    return [state]() -> std::optional<std::string> {
        if (state->done) return std::nullopt;
        std::optional<std::string> line = state->lines();
        if (!line) {
            state->done = true;
            // The line end postponed by the last matching line is still owed once the input ends.
            if (state->postponed) return std::string("\n");
            return std::nullopt;
        }
        if (!line->ends_with('\n')) {
            throw brix::AssertionError("overwrite_adjacent_lines needs whole lines, got " +
                                       brix::quote_text(*line));
        }
        std::string chunk;
        // A matching line is written without its "\n", and the line end is postponed. The next
        // matching line first returns to the line start and erases. For "a\n" and "b\n" (both
        // matching) then "c\n", the chunks are "a", erasing_line() + "b", and "\nc\n".
        if (state->predicate(*line)) {
            if (state->postponed) chunk = erasing_line();
            chunk.append(*line, 0, line->size() - 1);
            state->postponed = true;
        } else {
            if (state->postponed) chunk = "\n";
            chunk += *line;
            state->postponed = false;
        }
        return chunk;
    };
}

std::string erasing_line() {
    return "\r" + brix::term::erase_in_line({.from_current_position = true});
}

TextSource source_of(std::vector<std::string> texts) {
    // Copied into a shared deque so each call takes the front, and copies of the source share what
    // is left.
    auto items = std::make_shared<std::deque<std::string>>(texts.begin(), texts.end());
    return [items]() -> std::optional<std::string> {
        if (items->empty()) return std::nullopt;
        std::string text = std::move(items->front());
        items->pop_front();
        return text;
    };
}

std::vector<std::string> collect(const TextSource& source) {
    std::vector<std::string> texts;
    while (std::optional<std::string> text = source()) texts.push_back(std::move(*text));
    return texts;
}

}  // namespace qv
