#include "valdex/manifest/file_infos.h"

#include <vector>

#include "brix/errors/error.h"
#include "brix/os/name_limits.h"
#include "brix/os/utf8_path.h"

namespace valdex {

FileInfos::FileInfos(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) add(e.first, e.second);
}

void FileInfos::add(brix::RelPath path, FileInfo info) {
    const auto [it, added] = index_.try_emplace(path, entries_.size());
    if (!added) throw brix::ValueError("File " + brix::quote_text(path.str()) + " is listed twice");
    entries_.emplace_back(std::move(path), std::move(info));
}

void check_installable(const FileInfos& files,
                       const std::optional<std::filesystem::path>& dest_dir) {
    const brix::os::NameLimits& limits = brix::os::native_name_limits();
    const std::size_t dir_length =
        dest_dir ? brix::os::native_dir_length(*dest_dir) : limits.shortest_dir;
    const std::string dir_text = dest_dir ? brix::os::path_utf8(*dest_dir) : "the root folder";
    std::vector<brix::RelPath> paths;
    if (limits.folds_case) paths.reserve(files.size());
    for (const auto& [path, info] : files) {
        path.check_safe();
        path.check_fits(limits, dir_length, dir_text);
        if (limits.folds_case) paths.push_back(path);
    }
    // Where names that differ only in letter case are two files, a payload
    // packed for this system may hold them (the packer allows them for a
    // program that is not a Windows one).
    if (limits.folds_case) brix::check_distinct_on_windows(paths);
}

const FileInfo* FileInfos::find(const brix::RelPath& path) const {
    const auto it = index_.find(path);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

}  // namespace valdex
