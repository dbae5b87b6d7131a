// FileInfos: the files of a manifest, keyed by relative path, in manifest order.
//
// A manifest may list a million files, so each costs little: the paths sit
// one after the other in a few large blocks of text, the fingerprints in
// blocks of records that never move, and the index by path holds only
// their numbers and half a hash each. Reading hands out each path as a
// ListedPath, which is a brix::RelPath wherever one is needed.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brix/index/hash_index.h"
#include "brix/resources/rel_path.h"
#include "valdex/manifest/file_info.h"

namespace valdex {

// The relative path of a listed file as FileInfos keeps it: its text form
// (see brix::RelPath::str). Valid until its FileInfos is destroyed or
// assigned to.
class ListedPath {
  public:
    explicit ListedPath(std::string_view text) : text_(text) {}

    // "bin/a.dll"; "." for the empty path.
    std::string_view text() const { return text_; }
    std::string str() const { return std::string(text_); }
    // The path as a value of its own.
    operator brix::RelPath() const { return brix::RelPath(text_); }

    bool operator==(const ListedPath&) const = default;

  private:
    std::string_view text_;
};

// The native path of `path` below `dir` (see brix::RelPath).
std::filesystem::path operator/(const std::filesystem::path& dir, ListedPath path);

class FileInfos {
  public:
    // A path and its fingerprint, as a list is made from.
    using Entry = std::pair<brix::RelPath, FileInfo>;
    // A path as the list holds it, and a copy of its fingerprint.
    using Listed = std::pair<ListedPath, FileInfo>;
    class const_iterator;

    FileInfos() = default;
    // The entries in the given order; throws like add() on a repeated path.
    FileInfos(std::initializer_list<Entry> entries);
    FileInfos(const FileInfos& other);
    FileInfos& operator=(const FileInfos& other);
    FileInfos(FileInfos&&) noexcept = default;
    FileInfos& operator=(FileInfos&&) noexcept = default;
    ~FileInfos();

    // Appends an entry. Throws brix::ValueError naming the path when it is
    // already listed: one path can't carry two fingerprints.
    void add(const brix::RelPath& path, FileInfo info);
    void add(ListedPath path, FileInfo info);
    // The fingerprint listed for `path`, or nullptr.
    const FileInfo* find(const brix::RelPath& path) const;
    const FileInfo* find(ListedPath path) const;
    bool contains(const brix::RelPath& path) const { return find(path) != nullptr; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Entry `i` (0 to size() - 1), in manifest order.
    Listed operator[](std::size_t i) const;
    const_iterator begin() const;
    const_iterator end() const;

    // Equal entries in the same order.
    bool operator==(const FileInfos& other) const;

  private:
    struct Record {
        FileInfo info;
        std::string_view path;
    };
    // Records come in blocks of this many; a block never moves or grows.
    static constexpr std::size_t BLOCK = 4096;
    // Path texts are kept in pieces of this many bytes; a text longer than a
    // quarter of one gets a piece of its own.
    static constexpr std::size_t TEXT_PIECE = 64 * 1024;

    const Record& record(std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    // Appends `text` (no index entry yet); the stored copy.
    std::string_view store_text(std::string_view text);
    // The entry listing `text`, whose hash is `hash`, or size() when there is none.
    std::size_t position_of(std::string_view text, std::uint64_t hash) const;
    void append(std::string_view text, FileInfo info);

    std::size_t size_ = 0;
    std::vector<std::vector<Record>> blocks_;
    std::vector<std::unique_ptr<char[]>> texts_;
    char* text_free_ = nullptr;  // the unused rest of the last piece
    std::size_t text_left_ = 0;
    brix::HashIndex index_;  // by path text
};

class FileInfos::const_iterator {
  public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // entries are handed out by value
    using value_type = Listed;
    using reference = Listed;
    using difference_type = std::ptrdiff_t;
    struct pointer {
        Listed entry;
        const Listed* operator->() const { return &entry; }
    };

    const_iterator() = default;
    const_iterator(const FileInfos* infos, std::size_t i) : infos_(infos), i_(i) {}

    Listed operator*() const { return (*infos_)[i_]; }
    pointer operator->() const { return {**this}; }
    Listed operator[](difference_type n) const { return (*infos_)[i_ + n]; }
    const_iterator& operator++() {
        ++i_;
        return *this;
    }
    const_iterator operator++(int) { return {infos_, i_++}; }
    const_iterator& operator--() {
        --i_;
        return *this;
    }
    const_iterator operator--(int) { return {infos_, i_--}; }
    const_iterator& operator+=(difference_type n) {
        i_ += n;
        return *this;
    }
    const_iterator& operator-=(difference_type n) {
        i_ -= n;
        return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
        return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }
    std::strong_ordering operator<=>(const const_iterator& other) const { return i_ <=> other.i_; }

  private:
    const FileInfos* infos_ = nullptr;
    std::size_t i_ = 0;
};

inline FileInfos::const_iterator FileInfos::begin() const {
    return {this, 0};
}
inline FileInfos::const_iterator FileInfos::end() const {
    return {this, size_};
}

// The name of the record of what was installed, which the installer keeps
// in the destination directory: no file of a payload may take it.
inline constexpr std::string_view INSTALLED_RECORD_NAME = ".valdex-installed.json";

// Throws brix::UserError "Refusing path '.valdex-installed.json': the
// installer keeps its record of installed files under that name" when
// `path` is that name, in any letter case (Windows takes them for one).
void check_not_reserved(const brix::RelPath& path);

// Refuses a manifest whose files cannot all be installed, before anything is
// written: throws brix::UserError naming the first path that is unsafe or
// that Windows cannot hold (brix::RelPath::check_safe), that takes the
// record's name (check_not_reserved), that is too long
// for this system below `dest_dir` (brix::RelPath::check_fits; the absolute
// destination, at its real length; without one, below the shortest
// directory there is), or, on a system that folds letter case in names
// (Windows), that it cannot tell apart from another
// (brix::check_distinct_on_windows).
void check_installable(const FileInfos& files,
                       const std::optional<std::filesystem::path>& dest_dir = std::nullopt);

}  // namespace valdex
