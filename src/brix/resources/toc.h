// The table of contents (TOC) of a resource bundle: which file the build
// takes from where, and under which directory of the bundle it goes.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "brix/resources/rel_path.h"

namespace brix::resources {

// One file of the bundle.
struct TocEntry {
    // Where the build finds the file.
    std::filesystem::path source;
    // The directory of the bundle that receives it ("." for the root).
    RelPath destination;
    bool operator==(const TocEntry&) const = default;
};

using Toc = std::vector<TocEntry>;

// Whether `name` matches the file-name pattern `pattern`: "*" any run of
// characters, "?" one character, "[abc]", "[a-z]" and "[!abc]" one of (or none
// of) a set; other characters stand for themselves (case-sensitive here,
// case-insensitive on Windows).
bool match_file_name(std::string_view name, std::string_view pattern);

// Every regular file below `root_dir`, at any depth, whose name matches
// `pattern`, with its parent directory relative to `root_dir` as destination
// (each folder's name taken whole, see RelPath::from_native). Sorted by relative path so that
// builds are reproducible; links to directories are not followed. Throws
// std::filesystem::filesystem_error when `root_dir` or a directory below it can't be read.
Toc gather_files(const std::filesystem::path& root_dir, std::string_view pattern = "*");

// `files` with every destination placed below `out_bin_rel_dir`.
Toc files_placed_in(const Toc& files, const RelPath& out_bin_rel_dir);

// Writes `toc` to `toc_file` as a JSON array of [source, destination] pairs,
// indented by 4, CR LF line ends, no final line break.
void write_toc_file(const Toc& toc, const std::filesystem::path& toc_file);

// The TOC in `toc_file`. Throws brix::ValueError naming the file, with the
// failure (unreadable file, bad JSON, wrong shape, anchored destination) as
// its cause.
Toc read_toc_file(const std::filesystem::path& toc_file);

}  // namespace brix::resources
