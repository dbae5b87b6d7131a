// Automatic highlighting of plain text: the spans of quoted strings, paths,
// numbers and the constants True, False and None.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace brix::text {

enum class HighlightKind { String, Path, Number, Constant };

struct HighlightSpan {
    std::size_t begin;  // byte offsets into the text
    std::size_t end;
    HighlightKind kind;
    bool operator==(const HighlightSpan&) const = default;
};

// The highlighted spans of `text`, in order and not overlapping. Only whole
// tokens count: the 2 in "v2" or "a2b" is no number, the quote in "don't"
// starts no string.
std::vector<HighlightSpan> find_highlights(std::string_view text);

// The style definition a kind is shown with ("bold cyan" for numbers).
std::string_view highlight_style(HighlightKind kind);

}  // namespace brix::text
