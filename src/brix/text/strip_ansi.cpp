#include "brix/text/strip_ansi.h"

#include <optional>

#include "brix/text/utf8.h"

namespace brix::text {
namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr std::string_view OSC8 = "\x1b]8;";

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// Length of the string terminator at `pos` (BEL or ESC "\"), 0 when there is none.
std::size_t terminator_length(std::string_view s, std::size_t pos) {
    if (pos < s.size() && s[pos] == BEL) return 1;
    if (pos + 1 < s.size() && s[pos] == ESC && s[pos + 1] == '\\') return 2;
    return 0;
}

struct LinkMatch {
    std::size_t text_begin;
    std::size_t text_end;
    std::size_t end;  // one past the closing terminator
};

// Matches one OSC 8 link at `start` (where OSC8 begins). Each part is the
// shortest run that lets the whole match; because a longer part only moves
// the next part's search further right, the first candidate of each part is
// the only one that can succeed, so one left-to-right pass decides.
std::optional<LinkMatch> match_link(std::string_view s, std::size_t start) {
    std::size_t line_end = start;
    while (line_end < s.size() && !is_line_end(s[line_end])) ++line_end;
    const std::string_view line = s.substr(0, line_end);

    // Opening parameters end at the first ";".
    const std::size_t params_end = line.find(';', start + OSC8.size());
    if (params_end == std::string_view::npos) return std::nullopt;
    // The URI ends at the first terminator.
    std::size_t uri_end = params_end + 1;
    while (uri_end < line.size() && terminator_length(line, uri_end) == 0) ++uri_end;
    const std::size_t opening_term = terminator_length(line, uri_end);
    if (opening_term == 0) return std::nullopt;
    const std::size_t text_begin = uri_end + opening_term;
    // The text ends at the first closing OSC8.
    const std::size_t text_end = line.find(OSC8, text_begin);
    if (text_end == std::string_view::npos) return std::nullopt;
    // Closing parameters end at the first ";" followed by a terminator.
    for (std::size_t pos = text_end + OSC8.size(); pos < line.size(); ++pos) {
        if (line[pos] != ';') continue;
        const std::size_t closing_term = terminator_length(line, pos + 1);
        if (closing_term != 0) return LinkMatch{text_begin, text_end, pos + 1 + closing_term};
    }
    return std::nullopt;
}

bool is_two_char_escape_final(unsigned char c) {
    return (c >= 0x40 && c <= 0x5A) || (c >= 0x5C && c <= 0x5F);
}

// Length of the control sequence at `pos` (ESC "[" ...), 0 when it is not one.
std::size_t control_sequence_length(std::string_view s, std::size_t pos) {
    std::size_t i = pos + 2;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
           static_cast<unsigned char>(s[i]) <= 0x3F)
        ++i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
           static_cast<unsigned char>(s[i]) <= 0x2F)
        ++i;
    if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x40 &&
        static_cast<unsigned char>(s[i]) <= 0x7E)
        return i + 1 - pos;
    return 0;
}

}  // namespace

std::string strip_osc(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = s.find(OSC8, pos);
        if (start == std::string_view::npos) break;
        if (auto link = match_link(s, start)) {
            out.append(s, pos, start - pos);
            out.append(s, link->text_begin, link->text_end - link->text_begin);
            pos = link->end;
        } else {
            out.append(s, pos, start + 1 - pos);
            pos = start + 1;
        }
    }
    out.append(s, pos);
    return out;
}

std::string strip_ansi_escapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char c = s[pos];
        if (c == ESC && pos + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[pos + 1]);
            if (next == '[') {
                if (std::size_t len = control_sequence_length(s, pos)) {
                    pos += len;
                    continue;
                }
            } else if (is_two_char_escape_final(next)) {
                pos += 2;
                continue;
            }
        }
        out += c;
        ++pos;
    }
    return out;
}

std::string strip_ansi(std::string_view s) {
    return strip_ansi_escapes(strip_osc(s));
}

int visible_width(std::string_view s) {
    return static_cast<int>(code_point_count(strip_ansi(s)));
}

}  // namespace brix::text
