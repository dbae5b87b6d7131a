#include "brix/text/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "brix/text/utf8.h"

namespace brix::text {

namespace {

// Code points first to last, or every other one of them (step 2), fold to
// the code point `delta` away.
struct FoldRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t step;
};

// Generated at build time from the Unicode data (cmake/case_folding_table.cmake).
constexpr FoldRun FOLD_RUNS[] = {
#include "brix/text/case_folding_table.inc"
};

}  // namespace

char32_t simple_case_fold(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    // The run that starts last at or before `c` is the only one that can hold it.
    const auto after =
        std::upper_bound(std::begin(FOLD_RUNS), std::end(FOLD_RUNS), c,
                         [](char32_t value, const FoldRun& run) { return value < run.first; });
    if (after == std::begin(FOLD_RUNS)) return c;
    const FoldRun& run = *std::prev(after);
    if (c > run.last || (c - run.first) % run.step != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

std::string simple_case_folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_simple_case_folded(text, out);
    return out;
}

void append_simple_case_folded(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            // Names are mostly ASCII: a run of it is copied at once and
            // folded in place.
            std::size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
            const std::size_t at = out.size();
            out.append(text, i, end - i);
            for (std::size_t k = at; k < out.size(); ++k)
                if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] + 0x20);
            i = end;
            continue;
        }
        const auto [code_point, length] = next_code_point(text.substr(i));
        if (length == 0) {
            out += text[i++];
            continue;
        }
        append_utf8(simple_case_fold(code_point), out);
        i += length;
    }
}

}  // namespace brix::text
