// Lines of text as the platform's text type knows them: a line ends at LF,
// CR LF, CR, VT, FF, FS, GS, RS (0x1C to 0x1E), NEL (U+0085), LS (U+2028)
// and PS (U+2029). Console echo, log records and indented blocks all split
// text here, so they agree on what a line is.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace brix::text {

// The length of the line end that starts at byte `pos` of `text` (UTF-8),
// 0 when none does.
std::size_t line_end_length(std::string_view text, std::size_t pos);

enum class LineEnds { Keep, Drop };

// The lines of `text`, each with its line end unless `ends` is Drop; the
// last one may have none, and an empty text gives no line.
std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends = LineEnds::Keep);

// Whether `cp` is white space: blanks, tabs, the line ends above, and the
// other spaces of Unicode (no-break, em, ideographic...).
bool is_white_space(char32_t cp);

// Whether `line` holds nothing but white space (an empty line included).
// Bytes that are not UTF-8 count as text.
bool is_blank(std::string_view line);

}  // namespace brix::text
