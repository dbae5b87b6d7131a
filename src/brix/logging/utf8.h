// Counting and cutting UTF-8 text by characters (code points), for widths
// and limits that users give in characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace brix::logging {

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

}  // namespace brix::logging
