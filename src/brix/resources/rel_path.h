// RelPath: a relative path with "/" as separator on every platform, as the
// manifest and the resource table of contents store them. A pure value: it
// never touches the file system.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brix/index/hash_index.h"

namespace brix {

namespace os {
struct NameLimits;
}

class RelPath {
  public:
    // The empty path, ".".
    RelPath() = default;
    // Parses `path` by Windows rules: "/" and "\" both separate, empty and "."
    // components vanish, ".." stays. Throws brix::ValueError "'C:\\x' is not a
    // relative path" when it has a drive, share or leading separator.
    explicit RelPath(std::string_view path);
    explicit RelPath(const char* path) : RelPath(std::string_view(path)) {}
    explicit RelPath(const std::string& path) : RelPath(std::string_view(path)) {}
    explicit RelPath(const std::filesystem::path& path);
    // The native relative path `path` (a file's path below a directory on
    // this system) with each of its components taken whole, as this system
    // names it: a name such as "C:x" or "a\b" stays one component, for
    // is_safe() to judge rather than being read as a drive or as folders.
    // "." vanishes. Throws brix::ValueError when `path` has a root.
    static RelPath from_native(const std::filesystem::path& path);
    // The parts joined one below the other; each part is checked as above.
    static RelPath join(std::initializer_list<std::string_view> parts);
    // What remains of `path` below `base`, both read by Windows rules and
    // compared component by component (anchors included, so both may be
    // absolute). Throws brix::ValueError when `path` does not lie below `base`.
    static RelPath relative_to(const std::filesystem::path& path,
                               const std::filesystem::path& base);

    // The components in order.
    const std::vector<std::string>& parts() const { return parts_; }
    // Whether this is ".", the path with no components.
    bool empty() const { return parts_.empty(); }
    // The components joined by "/"; "." for the empty path.
    std::string str() const;
    // The last component ("" for the empty path).
    std::string name() const { return parts_.empty() ? std::string() : parts_.back(); }
    // The path as a native relative path ("." for the empty path).
    std::filesystem::path native() const;

    // Whether joining this path below a directory names a file strictly
    // inside that directory, on every platform: at least one component, no
    // "..", and only names that Windows can hold (UTF-8 text, no device name
    // such as "CON", "com1.txt", "LPT0" or "CONIN$", no trailing "." or
    // blank, none of < > : " | ? * \ and no control character). The paths
    // are meant for Windows installs, so they are held to its rules
    // everywhere.
    bool is_safe() const;
    // Throws brix::UserError "Refusing unsafe path '../x': <reason>" unless
    // is_safe().
    void check_safe() const;

    // This path with `sub` below it.
    RelPath operator/(const RelPath& sub) const;
    RelPath operator/(std::string_view sub) const { return *this / RelPath(sub); }

    // Throws brix::UserError "Refusing path 'p': ..." naming the limit when
    // a system with `limits` cannot hold this path below a directory whose
    // own path has `dir_length` units (os::native_dir_length): a name longer
    // than limits.max_name, or a whole path longer than limits.max_path.
    // `dir` is how the message names that directory.
    void check_fits(const os::NameLimits& limits, std::size_t dir_length,
                    std::string_view dir) const;

    // The text form with its letter case folded as Windows folds it when it
    // compares file names (Unicode's simple case folding, in every
    // alphabet), so that two paths Windows takes for one fold alike.
    std::string case_folded() const;

    // Component by component, case-sensitive, like POSIX paths.
    bool operator==(const RelPath&) const = default;
    std::strong_ordering operator<=>(const RelPath&) const = default;

  private:
    std::optional<std::string> unsafe_reason() const;
    std::vector<std::string> parts_;
};

// Throws brix::UserError "Refusing path 'B': Windows does not tell it apart
// from 'b', ..." when two of `paths` would name the same file or folder on
// Windows (they differ only in letter case, or one is a folder of the other
// that way).
void check_distinct_on_windows(const std::vector<RelPath>& paths);

// The same check made one path at a time, for lists too long to be held
// twice (a manifest of a million files): it keeps a view of each path's
// text and half a hash of its folded name, so the texts must outlive it.
class DistinctOnWindows {
  public:
    // Throws like check_distinct_on_windows when `path`, a RelPath's text
    // form (RelPath::str), clashes with a path added before.
    void add(std::string_view path);

  private:
    // `path`, a text form, folded as RelPath::case_folded folds it; the
    // hash of such a name.
    static std::string folded_name(std::string_view path);
    static std::uint64_t name_hash(std::string_view folded);

    // The first path to have a folder, and how long the folder's name is in it.
    struct Folder {
        std::size_t path;
        std::size_t length;
    };
    std::vector<std::string_view> paths_;
    HashIndex files_;                                  // of paths_ by folded name, each name once
    std::unordered_map<std::string, Folder> folders_;  // by folded name
};

// The native path of `rel` below `dir`, component by component.
std::filesystem::path operator/(const std::filesystem::path& dir, const RelPath& rel);

}  // namespace brix

template <>
struct std::hash<brix::RelPath> {
    std::size_t operator()(const brix::RelPath& path) const noexcept;
};
