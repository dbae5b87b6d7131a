#include "valdex/manifest/file_infos.h"

#include <vector>

#include "brix/errors/error.h"

namespace valdex {

FileInfos::FileInfos(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) add(e.first, e.second);
}

void FileInfos::add(brix::RelPath path, FileInfo info) {
    const auto [it, added] = index_.try_emplace(path, entries_.size());
    if (!added) throw brix::ValueError("File " + brix::quote_text(path.str()) + " is listed twice");
    entries_.emplace_back(std::move(path), std::move(info));
}

void check_installable(const FileInfos& files) {
    std::vector<brix::RelPath> paths;
    paths.reserve(files.size());
    for (const auto& [path, info] : files) {
        path.check_safe();
        paths.push_back(path);
    }
    brix::check_distinct_on_windows(paths);
}

const FileInfo* FileInfos::find(const brix::RelPath& path) const {
    const auto it = index_.find(path);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

}  // namespace valdex
