/*
 * Finds line ends in UTF-8 text and uses them to split text into lines or to test a line for white
 * space. split_lines asks line_end_length at each byte and cuts after each end it reports.
 * is_blank checks single bytes directly and decodes longer sequences with next_code_point.
 */
#include "brix/text/lines.h"

#include "brix/text/utf8.h"

namespace brix::text {

std::size_t line_end_length(std::string_view text, std::size_t pos) {
    switch (text[pos]) {
        case '\r':
            // CR LF counts as one end of two bytes, so no empty line appears between the CR and
            // the LF.
            return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        case '\n':
        case '\v':
        case '\f':
        case '\x1c':
        case '\x1d':
        case '\x1e':
            return 1;
        default:
            break;
    }
    // The remaining ends are multi-byte UTF-8 sequences matched as byte prefixes: one of two
    // bytes, two of three.
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("\xc2\x85")) return 2;
    if (rest.starts_with("\xe2\x80\xa8") || rest.starts_with("\xe2\x80\xa9")) return 3;
    return 0;
}

std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends) {
    std::vector<std::string_view> lines;
    std::size_t line_start = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end_length = line_end_length(text, pos);
        if (end_length == 0) {
            ++pos;
            continue;
        }
        const std::size_t content_end = pos;
        pos += end_length;
        lines.push_back(
            text.substr(line_start, (ends == LineEnds::Keep ? pos : content_end) - line_start));
        line_start = pos;
    }
    // Text after the last end becomes a final line with no end; a text ending in LF adds no empty
    // line, so "a" plus LF gives one line.
    if (line_start < text.size()) lines.push_back(text.substr(line_start));
    return lines;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_blank(std::string_view line) {
    while (!line.empty()) {
        if (static_cast<unsigned char>(line[0]) < 0x80) {
            if (!is_white_space(static_cast<unsigned char>(line[0]))) return false;
            line.remove_prefix(1);
            continue;
        }
        const auto [cp, length] = next_code_point(line);
        // A length of 0 means the bytes do not decode, and such bytes count as text.
        if (length == 0 || !is_white_space(cp)) return false;
        line.remove_prefix(length);
    }
    return true;
}

}  // namespace brix::text
