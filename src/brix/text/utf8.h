// Reading and writing single UTF-8 sequences, strictly: no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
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

}  // namespace brix::text
