/*
 * Computes an edit distance between byte strings that counts swaps of neighbours, then uses it to
 * pick the nearest candidate within a bound that grows with length.
 */
#include "brix/text/closest_match.h"

#include <algorithm>

namespace brix::text {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the distance table: the one before last is needed for swaps.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, substitution});
            // A swap of neighbours, such as "ab" to "ba", costs one edit here instead of two
            // substitutions.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::string> closest_match(std::string_view word,
                                         const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    std::size_t best_distance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = edit_distance(word, candidate);
        // For example, "extrct" against "extract" gives distance 1 and allowed max(1, 7/3 = 2) =
        // 2, so it qualifies.
        const std::size_t allowed =
            std::max<std::size_t>(1, std::max(word.size(), candidate.size()) / 3);
        // An exact match is skipped, so a word that is already a candidate suggests nothing; only
        // a strictly smaller distance replaces best, so the first of equal candidates is kept.
        if (distance == 0 || distance > allowed) continue;
        if (!best || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace brix::text
