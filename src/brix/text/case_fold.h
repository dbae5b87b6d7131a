// Unicode's simple case folding: every code point mapped to the one that
// stands for all its letter-case forms (the common and simple mappings of
// the Unicode data's CaseFolding.txt, one code point to one), so that texts
// which differ only in letter case fold to the same text. It covers every
// alphabet Unicode knows, also beyond U+FFFF; the fuller folding that
// changes lengths ("ß" to "ss") is not applied, as file systems do not apply
// it either.
#pragma once

#include <string>
#include <string_view>

namespace brix::text {

// The code point that `c` folds to (`c` itself when it has no other case).
char32_t simple_case_fold(char32_t c);

// The UTF-8 `text` with every code point folded; bytes that start no valid
// UTF-8 sequence are copied as they are.
std::string simple_case_folded(std::string_view text);
// The same, appended to `out`.
void append_simple_case_folded(std::string_view text, std::string& out);

}  // namespace brix::text
