// Pieces for showing text line by line on a console (split into lines by
// brix/text/lines.h): tab expansion, eliding long lines, and turning a child
// process's output chunks into whole lines that may redraw one another.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A lazy sequence of texts: each call gives the next one, or nothing at the end.
using TextSource = std::function<std::optional<std::string>()>;

// `line` with each tab before its trailing white space replaced by blanks up
// to the next multiple of 4 columns; the trailing white space stays as it is.
std::string expand_tabs(std::string_view line);

// `line` without ANSI escapes, cut to `width` characters by putting `dots`
// dots in place of its middle when it is longer.
std::string elide_middle(std::string_view line, int width, int dots = 3);

// Whole lines (each ending with "\n") assembled from output chunks; an empty
// chunk ends the input, and later chunks are not read.
TextSource line_chunks_to_lines(TextSource chunks);

// Output chunks for whole `lines` in which consecutive lines that satisfy
// `predicate` overwrite one another on a terminal. Each line must end with "\n".
TextSource overwrite_adjacent_lines(TextSource lines,
                                    std::function<bool(std::string_view)> predicate);

// Carriage return followed by "erase to the end of the line".
std::string erasing_line();

// A source that hands out `texts` in order.
TextSource source_of(std::vector<std::string> texts);
// Everything that `source` hands out, read to its end.
std::vector<std::string> collect(const TextSource& source);

}  // namespace qv
