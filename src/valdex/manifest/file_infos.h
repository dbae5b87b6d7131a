// FileInfos: the files of a manifest, keyed by relative path, in manifest order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brix/resources/rel_path.h"
#include "valdex/manifest/file_info.h"

namespace valdex {

class FileInfos {
  public:
    using Entry = std::pair<brix::RelPath, FileInfo>;

    FileInfos() = default;
    // The entries in the given order; throws like add() on a repeated path.
    FileInfos(std::initializer_list<Entry> entries);

    // Appends an entry. Throws brix::ValueError naming the path when it is
    // already listed: one path can't carry two fingerprints.
    void add(brix::RelPath path, FileInfo info);
    // The fingerprint listed for `path`, or nullptr.
    const FileInfo* find(const brix::RelPath& path) const;
    bool contains(const brix::RelPath& path) const { return find(path) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Equal entries in the same order.
    bool operator==(const FileInfos& other) const { return entries_ == other.entries_; }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<brix::RelPath, std::size_t> index_;
};

// Refuses a manifest whose files cannot all be installed, before anything is
// written: throws brix::UserError naming the first path that is unsafe or
// that Windows cannot hold (brix::RelPath::check_safe), that is too long
// for this system below `dest_dir` (brix::RelPath::check_fits; the absolute
// destination, at its real length; without one, below the shortest
// directory there is), or, on a system that folds letter case in names
// (Windows), that it cannot tell apart from another
// (brix::check_distinct_on_windows).
void check_installable(const FileInfos& files,
                       const std::optional<std::filesystem::path>& dest_dir = std::nullopt);

}  // namespace valdex
