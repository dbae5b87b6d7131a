// Finding installed files below a destination the way the extraction
// writes them: one directory at a time from the destination's open handle,
// never through a link. A link where one of a listed file's directories
// should be is not that directory, whatever it leads to, so nothing outside
// the destination (nor another directory inside it) can pass for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brix/os/directory.h"
#include "brix/resources/rel_path.h"

namespace valdex {

// The key under which this system's file systems take two paths for one
// place: the path with its letter case folded where names are compared
// without it (Windows), else the path itself.
std::string place_key(const brix::RelPath& path);

// The destination's open directory, or nothing when it does not exist.
// Throws brix::os::OsError when it is there but can't be opened.
std::optional<brix::os::Directory> open_destination(const std::filesystem::path& root);

// What is at a listed file's place.
enum class FileState {
    Ok,       // the listed file
    Missing,  // nothing (or a file where one of its directories should be)
    Differs,  // something else: other content, a directory, a link (also in place of a directory)
};

// One thread's view of a destination. It keeps the directories of the last
// file it found open, as the next one is mostly in the same place.
class InstalledTree {
  public:
    // `root` is the destination's open directory, which must outlive this,
    // or nullptr when there is none: then every file is missing.
    explicit InstalledTree(const brix::os::Directory* root);

    struct Parent {
        const brix::os::Directory* directory = nullptr;  // valid until the next call
        FileState absent = FileState::Missing;           // why, when there is no `directory`
    };
    // The open directory that holds `rel_path`; none when one of its
    // directories is missing (Missing), a file (Missing) or a link (Differs).
    // Throws OsError when a directory on the way can't be opened or looked into.
    Parent parent_of(const brix::RelPath& rel_path);

    // Whether nothing is at the place of `rel_path`, nor at that of one of
    // its directories (a link there is something). Throws OsError as parent_of.
    bool is_gone(const brix::RelPath& rel_path);

    // `rel_path` below the destination, for messages.
    std::filesystem::path path_of(const brix::RelPath& rel_path) const;

  private:
    // Opens the directory `name` in the last one of the chain (or the root).
    // Returns false, with `failed_` set, when it is not a directory there.
    bool descend(const std::string& name);

    const brix::os::Directory* root_;
    // The open directories below the root, and their names, for the last file.
    std::vector<brix::os::Directory> chain_;
    std::vector<std::string> names_;
    // The directories of the last path found not to be there (or not to be
    // a directory), and what that makes of every file below them.
    std::vector<std::string> failed_;
    FileState failed_state_ = FileState::Missing;
};

}  // namespace valdex
