/*
 * Prefixes non-blank lines, and normalises indented blocks in four passes. First, four-space units
 * become the given unit. Second, blank lines are emptied while the common leading whitespace of
 * the other lines is found. Third, that prefix and trailing whitespace are cut as lines are joined
 * with LF. Last, outer line feeds are trimmed.
 */
#include "brix/text/indent.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "brix/text/lines.h"

namespace brix::text {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Help texts are written in the source, in ASCII.
bool is_ascii_blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_space);
}

// Lines split at LF only, a final LF giving an empty last line.
std::vector<std::string> split_at_line_feeds(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // When no LF is left, npos minus start still takes the rest of the text, because substr
        // clamps the length.
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string leading_whitespace(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return std::string(line.substr(0, n));
}

}  // namespace

std::string indent(std::string_view text, std::string_view prefix) {
    std::string out;
    for (std::string_view line : split_lines(text)) {
        // The lines are joined with nothing added between them, so each piece keeps its own line
        // end.
        if (!is_blank(line)) out += prefix;
        out += line;
    }
    return out;
}

std::string normal_code(std::string_view text, std::string_view indent_unit) {
    std::vector<std::string> lines = split_at_line_feeds(text);

    for (std::string& line : lines) {
        std::size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        // Leftover spaces stay as they are: with a tab as the unit, ten spaces become two tabs and
        // two spaces.
        const std::size_t units = spaces / 4;
        std::string replaced;
        for (std::size_t i = 0; i < units; ++i) replaced += indent_unit;
        line.replace(0, units * 4, replaced);
    }

    std::optional<std::string> common;
    for (std::string& line : lines) {
        if (is_ascii_blank(line)) {
            line.clear();
            continue;
        }
        const std::string lead = leading_whitespace(line);
        if (!common) {
            common = lead;
        } else {
            const auto mismatch =
                std::mismatch(common->begin(), common->end(), lead.begin(), lead.end());
            // The common prefix shrinks to the part it shares with this line, so a tab and a space
            // at the same position end it there.
            common->erase(mismatch.first, common->end());
        }
    }

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Every non-empty line begins with common, because common is a prefix of each such line's
        // leading whitespace, so this removes only that whitespace.
        if (common && !line.empty()) line.remove_prefix(common->size());
        while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
        if (i > 0) out += '\n';
        out += line;
    }
    const std::size_t first = out.find_first_not_of('\n');
    if (first == std::string::npos) return "";
    const std::size_t last = out.find_last_not_of('\n');
    return out.substr(first, last + 1 - first);
}

}  // namespace brix::text
