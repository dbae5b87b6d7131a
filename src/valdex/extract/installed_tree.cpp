/*
 * Finds listed files under an open destination handle one directory at a time, so a link standing
 * where a directory should be ends the walk instead of being followed. InstalledTree keeps the
 * handles and names of the last path's directories and reuses their shared prefix on the next
 * call. It also remembers the last directory found absent, so every path below it is answered
 * without touching the disk.
 */
#include "valdex/extract/installed_tree.h"

#include <algorithm>

#include "brix/os/name_limits.h"
#include "brix/os/os_error.h"

namespace valdex {

namespace os = brix::os;

std::string place_key(const brix::RelPath& path) {
    return os::native_name_limits().folds_case ? path.case_folded() : path.str();
}

std::optional<os::Directory> open_destination(const std::filesystem::path& root) {
    try {
        return os::Directory::open(root);
    } catch (const os::OsError& e) {
        if (os::is_not_found(e.code().value())) return std::nullopt;
        throw;
    }
}

InstalledTree::InstalledTree(const os::Directory* root) : root_(root) {}

InstalledTree::Parent InstalledTree::parent_of(const brix::RelPath& rel_path) {
    if (!root_) return {nullptr, FileState::Missing};
    const std::vector<std::string>& parts = rel_path.parts();
    // For "a/b/f" the parts are a, b and f, and depth is 2; a bare name has depth 0 and resolves
    // to the root itself.
    const std::size_t depth = parts.empty() ? 0 : parts.size() - 1;  // the directories
    const auto directories = parts.begin();
    // A path below the remembered failure, such as "a/b/c/f" after "a/b" was found missing, gets
    // the same state with no system call.
    if (!failed_.empty() && failed_.size() <= depth &&
        std::equal(failed_.begin(), failed_.end(), directories))
        return {nullptr, failed_state_};
    // Keep the directories shared with the last file, open the rest.
    const std::size_t shared = static_cast<std::size_t>(
        std::mismatch(names_.begin(), names_.end(), directories, directories + depth).first -
        names_.begin());
    // Both vectors are cut at the same index, so each name keeps matching the handle at its
    // position; after "a/b/x", a call for "a/c/y" keeps only "a" and opens "c".
    chain_.erase(chain_.begin() + static_cast<long>(shared), chain_.end());
    names_.erase(names_.begin() + static_cast<long>(shared), names_.end());
    for (std::size_t i = shared; i < depth; ++i)
        if (!descend(parts[i])) return {nullptr, failed_state_};
    return {chain_.empty() ? root_ : &chain_.back(), FileState::Ok};
}

bool InstalledTree::is_gone(const brix::RelPath& rel_path) {
    const Parent parent = parent_of(rel_path);
    // A link in place of a directory gives Differs, so the file does not count as gone.
    if (!parent.directory) return parent.absent == FileState::Missing;
    return parent.directory->entry_kind(rel_path.name()) == os::EntryKind::Missing;
}

std::filesystem::path InstalledTree::path_of(const brix::RelPath& rel_path) const {
    // Without a root the path is shown relative, as listed.
    return root_ ? root_->path() / rel_path : std::filesystem::path() / rel_path;
}

bool InstalledTree::descend(const std::string& name) {
    const os::Directory& here = chain_.empty() ? *root_ : chain_.back();
    try {
        chain_.push_back(here.open_directory(name));
        names_.push_back(name);
        return true;
    } catch (const os::OsError&) {
        // The open failed, so the entry's kind decides: a missing entry, a file or a link is an
        // answer, but a real directory that can't be opened is an error.
        switch (here.entry_kind(name)) {
            case os::EntryKind::Missing:
            case os::EntryKind::Other:  // a file: nothing can be below it
                failed_state_ = FileState::Missing;
                break;
            case os::EntryKind::Link:
                failed_state_ = FileState::Differs;
                break;
            case os::EntryKind::Directory:  // there, but it can't be opened
                throw;
        }
    }
    // names_ still ends at `here`, so failed_ becomes the full path of the directory that failed.
    failed_ = names_;
    failed_.push_back(name);
    return false;
}

}  // namespace valdex
