// The destination directory of an extraction: creates it, and gives each
// member its open parent directory, so that nothing is ever written outside
// it. Every member's parents are walked anew from the destination's handle,
// one directory at a time and never through a link: a link where one of
// them should be is replaced by a real directory (the link goes, never what
// it leads to), also when a parent is replaced by a link while the
// extraction runs. Links in the destination's own path are followed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brix/os/directory.h"

namespace valdex {

// The temporary files that killed runs left beside the files of a tree
// (see brix::os::ReplacementFile), each directory listed once, when it is
// first asked about.
class StaleTemporaries {
  public:
    // Removes the temporaries of the file `name` in `parent` (the directory
    // `dir_key` names, relative to the tree) that no live run still writes.
    // A directory that can't be listed, or a temporary that can't be
    // removed, stays for a later run.
    void remove_for(const brix::os::Directory& parent, const std::string& dir_key,
                    const std::string& name);

  private:
    std::unordered_map<std::string, std::vector<std::string>> temporaries_;
};

class DestinationTree {
  public:
    // Creates `root` (with missing parents) when needed and opens it; throws
    // DestinationError naming it when that fails.
    explicit DestinationTree(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Where a member file goes: its open parent directory and its name there.
    struct Place {
        brix::os::Directory parent;
        std::string name;
        std::filesystem::path path;  // for messages
    };

    // The place of `member` (a name from normalize_member_name) after
    // making its missing parent directories. Temporary files that earlier
    // runs left for this member there are removed (unless a live run still
    // writes them). Throws MemberRefused when a parent is not a directory,
    // or when the member itself is an existing directory; DestinationError
    // when a directory cannot be made or opened, or a link in its place
    // cannot be removed.
    Place prepare_file(std::string_view member);

    // Makes the directory `root`/`member` and its parents, with the same checks.
    void prepare_directory(std::string_view member);

  private:
    // Opens (making what is missing) the directory of the member path
    // `components`.
    brix::os::Directory open_directories(const std::vector<std::string>& components);

    std::filesystem::path root_;
    brix::os::Directory root_dir_;
    StaleTemporaries temporaries_;
};

}  // namespace valdex
