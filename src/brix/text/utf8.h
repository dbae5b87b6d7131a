// Reading and writing single UTF-8 sequences, strictly: no overlong forms,
// no surrogates, nothing beyond U+10FFFF; counting and cutting UTF-8 text by
// code points, for widths and limits given in characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace brix::text {

// The code point at the start of non-empty `text` and the length of its
// sequence in bytes; a length of 0 means the first byte starts no valid
// sequence (cut short, a stray continuation byte, an overlong form, ...).
std::pair<char32_t, std::size_t> next_code_point(std::string_view text);

// Appends the UTF-8 sequence of `cp` (at most U+10FFFF, not a surrogate).
void append_utf8(char32_t cp, std::string& out);

// Code points in `text`: every byte that is not a continuation byte counts,
// so a terminal's cell count for text without wide or combining characters.
inline std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// The first `count` code points of `text`.
inline std::string_view code_point_prefix(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

}  // namespace brix::text
