/*
 * Stores the file lists of manifests compactly and refuses lists that cannot be installed. append
 * rejects a repeated path through the hash index, puts the record in the last block and copies the
 * path text into pooled pieces. The index holds record numbers, which are checked against the
 * stored texts. check_installable runs checks on each path and then, on systems that fold letter
 * case, a check that the names stay distinct.
 */
#include "valdex/manifest/file_infos.h"

#include <cstring>
#include <functional>

#include "brix/errors/error.h"
#include "brix/errors/user_error.h"
#include "brix/os/name_limits.h"
#include "brix/os/utf8_path.h"

namespace valdex {

std::filesystem::path operator/(const std::filesystem::path& dir, ListedPath path) {
    return dir / brix::RelPath(path);
}

FileInfos::FileInfos(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) add(e.first, e.second);
}

// Each entry is added again, so the copy gets its own texts and index instead of views into the
// texts of `other`.
FileInfos::FileInfos(const FileInfos& other) {
    for (const auto& [path, info] : other) add(path, info);
}

// The full copy is built before anything changes, so if copying throws, *this is left as it was.
FileInfos& FileInfos::operator=(const FileInfos& other) {
    if (this != &other) *this = FileInfos(other);
    return *this;
}

FileInfos::~FileInfos() = default;

void FileInfos::add(const brix::RelPath& path, FileInfo info) {
    append(path.str(), std::move(info));
}

void FileInfos::add(ListedPath path, FileInfo info) {
    append(path.text(), std::move(info));
}

namespace {

std::uint64_t hash_of(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

}  // namespace

// The repeated-path check runs before anything is stored. A new block is reserved at full BLOCK
// size, so push_back never reallocates and the pointers that find hands out stay valid. If the
// index insert throws, the record is removed again so that size_ still counts only indexed
// entries.
void FileInfos::append(std::string_view text, FileInfo info) {
    const std::uint64_t hash = hash_of(text);
    if (position_of(text, hash) != size_)
        throw brix::ValueError("File " + brix::quote_text(text) + " is listed twice");
    if (blocks_.empty() || blocks_.back().size() == BLOCK) {
        blocks_.emplace_back();
        blocks_.back().reserve(BLOCK);
    }
    blocks_.back().push_back({std::move(info), store_text(text)});
    try {
        index_.insert(size_, hash);
    } catch (...) {
        blocks_.back().pop_back();
        throw;
    }
    ++size_;
}

// TEXT_PIECE is 65536, so a text over 16384 bytes gets its own allocation. That allocation is
// inserted before the last piece, so texts_.back() stays the piece that text_free_ points into. A
// short text that does not fit in text_left_ starts a new piece, and the rest of the old piece
// stays unused. An empty text on the first call yields {nullptr, 0}, which is a valid empty view.
std::string_view FileInfos::store_text(std::string_view text) {
    char* copy;
    if (text.size() > TEXT_PIECE / 4) {
        // Kept before the last piece, whose free rest stays in use.
        auto own = std::make_unique<char[]>(text.size());
        copy = own.get();
        texts_.insert(texts_.empty() ? texts_.end() : texts_.end() - 1, std::move(own));
    } else {
        if (text.size() > text_left_) {
            texts_.push_back(std::make_unique<char[]>(TEXT_PIECE));
            text_free_ = texts_.back().get();
            text_left_ = TEXT_PIECE;
        }
        copy = text_free_;
        text_free_ += text.size();
        text_left_ -= text.size();
    }
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

// size_ serves as the "not found" value. The predicate compares the stored path text, because
// equal hashes alone do not prove that two paths are equal.
std::size_t FileInfos::position_of(std::string_view text, std::uint64_t hash) const {
    return index_.find(hash, [&](std::size_t i) { return record(i).path == text; }).value_or(size_);
}

// The lookup uses str(), the same text form that add stores, so a RelPath and its ListedPath find
// the same entry.
const FileInfo* FileInfos::find(const brix::RelPath& path) const {
    return find(ListedPath(path.str()));
}

const FileInfo* FileInfos::find(ListedPath path) const {
    const std::size_t i = position_of(path.text(), hash_of(path.text()));
    return i == size_ ? nullptr : &record(i).info;
}

FileInfos::Listed FileInfos::operator[](std::size_t i) const {
    const Record& r = record(i);
    return {ListedPath(r.path), r.info};
}

// The comparison follows order, so the same files listed in a different order are unequal.
bool FileInfos::operator==(const FileInfos& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t i = 0; i < size_; ++i)
        if (record(i).path != other.record(i).path || record(i).info != other.record(i).info)
            return false;
    return true;
}

void check_not_reserved(const brix::RelPath& path) {
    // Only a path with a single part is refused, compared case-folded;
    // "sub/.valdex-installed.json" passes.
    if (path.parts().size() == 1 && path.case_folded() == INSTALLED_RECORD_NAME)
        throw brix::UserError(
            "Refusing path " + brix::quote_text(path.str()) +
            ": the installer keeps its record of installed files under that name");
}

void check_installable(const FileInfos& files,
                       const std::optional<std::filesystem::path>& dest_dir) {
    const brix::os::NameLimits& limits = brix::os::native_name_limits();
    // Without a destination, lengths are checked against the shortest directory the system allows,
    // and messages name "the root folder".
    const std::size_t dir_length =
        dest_dir ? brix::os::native_dir_length(*dest_dir) : limits.shortest_dir;
    const std::string dir_text = dest_dir ? brix::os::path_utf8(*dest_dir) : "the root folder";
    for (const auto& [listed, info] : files) {
        const brix::RelPath path = listed;
        path.check_safe();
        check_not_reserved(path);
        path.check_fits(limits, dir_length, dir_text);
    }
    // Where names that differ only in letter case are two files, a payload
    // packed for this system may hold them (the packer allows them for a
    // program that is not a Windows one).
    if (!limits.folds_case) return;
    // Every path is added in manifest order to DistinctOnWindows, which performs the check.
    brix::DistinctOnWindows distinct;
    for (const auto& [path, info] : files) distinct.add(path.text());
}

}  // namespace valdex
