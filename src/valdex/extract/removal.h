// Taking installed files away again: the files an upgrade's new version no
// longer has, and a whole installation. Only what is still what was
// installed goes (its size and hash), each file looked at and removed
// through the destination's directory handles (InstalledTree), so that
// nothing outside the destination, nor anything below a link in it, is
// ever removed; then the directories that this left empty.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brix/resources/rel_path.h"
#include "valdex/manifest/file_infos.h"

namespace valdex {

struct Removal {
    std::vector<brix::RelPath> removed;  // files (changed ones too, when forced)
    // Kept: other content than installed, a link where the file or one of its
    // directories was, a directory in the file's place.
    std::vector<brix::RelPath> changed;
    std::vector<brix::RelPath> gone;  // already not there
    // Kept: files and directories that could not be removed, with the system's reason.
    std::vector<std::pair<brix::RelPath, std::string>> failed;
    std::size_t directories = 0;  // removed
};

struct RemovalOptions {
    // Also remove files changed since they were installed (a link in a
    // file's own place as the link itself); never a directory, nor anything
    // below a link.
    bool force = false;
    // Directories that stay even when left empty (their place_key): those
    // that files still installed are in.
    const std::unordered_set<std::string>* keep_directories = nullptr;
};

// Removes the files of `files` from `dest_dir` (absolute) as above, with a
// transient "Removing files..." progress display, also the temporaries that
// killed runs left for them, then each of their directories that is left
// empty (deepest first; `dest_dir` itself stays). A file or directory that
// can't be removed is listed as failed; the others are still removed.
// Throws brix::UserBreak on Ctrl+C.
Removal remove_installed(const std::filesystem::path& dest_dir, const FileInfos& files,
                         const RemovalOptions& options = {});

// Warns (echoed and logged) of the changed files that `removal` kept, if
// any: "Kept 2 changed files<which>:", one line each, then `hint` when given.
void warn_of_kept(const Removal& removal, std::string_view which, std::string_view hint = {});

}  // namespace valdex
