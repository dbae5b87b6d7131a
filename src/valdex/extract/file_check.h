// Checking installed files against their manifest fingerprints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "brix/resources/rel_path.h"
#include "valdex/archive/extractor.h"
#include "valdex/extract/installed_tree.h"
#include "valdex/manifest/file_info.h"
#include "valdex/manifest/file_infos.h"

namespace valdex {

// The state of the file at `rel_path` in `tree`: Ok when it is a regular
// file (not a link, nor below one) with the expected size and XXH64 hash.
// Sizes are compared first; the file is read only when they are equal, and
// not when `written` (what this run wrote there, if it did) is the very
// file. The modification time is not compared. Throws
// std::filesystem::filesystem_error "cannot check file" naming the file when
// it can't be looked at or read.
FileState check_file(InstalledTree& tree, const brix::RelPath& rel_path, const FileInfo& expected,
                     const WrittenContent* written = nullptr);

// The files of a check that are not ok, in the order of the files checked,
// with what is at each one's place (Missing or Differs).
struct NotOk {
    FileInfos files;
    std::vector<FileState> states;
};

// The entries of `binaries`, in their order, whose file under `root` is not
// ok; `written` holds what this run wrote, by the index of the entry. Echoes and logs "Checking
// existing files..." and shows a transient "Getting file info..." progress display, advanced once
// per entry. Files are hashed on a small pool of threads; results are taken in order on the calling
// thread, which alone draws the display and checks for Ctrl+C. `on_first_not_ok`, when given, is
// called once with the first entry (in the order of `binaries`) that is not ok, as soon as it is
// known, so that work that needs it can start early.
NotOk check_files(const FileInfos& binaries, const std::filesystem::path& root,
                  const WrittenContents& written = {},
                  const std::function<void(const brix::RelPath&)>& on_first_not_ok = {});

// The size of the regular file at the place of each of `files` below
// `root`, in their order: 0 where there is none (nothing, a link, a
// directory). Looks at each without reading it; throws
// std::filesystem::filesystem_error like check_file.
std::vector<std::uint64_t> present_sizes(const std::filesystem::path& root, const FileInfos& files);

// The files of check_files() alone.
FileInfos files_to_be_decompressed(
    const FileInfos& binaries, const std::filesystem::path& root,
    const WrittenContents& written = {},
    const std::function<void(const brix::RelPath&)>& on_first_not_ok = {});

}  // namespace valdex
