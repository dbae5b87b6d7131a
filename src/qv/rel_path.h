// qv::RelPath: a Windows path as a pure value, whatever the platform. It is
// parsed and joined by Windows rules ("/" and "\" both separate; a drive
// "C:" or a share "//server/share" and a root may lead), compared without
// regard to letter case (ASCII letters), and written with "/" between its
// components. Despite the name it may be absolute: nothing checks that.
// Not to be confused with brix::RelPath, the checked relative path of
// manifests.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class RelPath {
  public:
    // The empty path, ".".
    RelPath() = default;
    explicit RelPath(std::string_view path);

    // "C:", "//server/share" or "".
    const std::string& drive() const { return drive_; }
    // Whether a separator follows the drive (always so for a share).
    bool has_root() const { return root_; }
    // The components after drive and root; "." vanishes, ".." stays.
    const std::vector<std::string>& parts() const { return parts_; }
    // The last component ("" when there is none).
    std::string name() const { return parts_.empty() ? std::string() : parts_.back(); }
    // The path without its last component (itself when it has none).
    RelPath parent() const;
    // Drive, root and components joined by "/"; "." for the empty path.
    std::string str() const;

    // `sub` joined below this path by Windows rules: a `sub` with a root
    // replaces all but this path's drive, one with another drive replaces
    // everything.
    RelPath operator/(const RelPath& sub) const;
    RelPath operator/(std::string_view sub) const { return *this / RelPath(sub); }

    // Component by component, letter case ignored.
    bool operator==(const RelPath& other) const { return folded() == other.folded(); }
    std::weak_ordering operator<=>(const RelPath& other) const;
    // The text that comparisons see: str() with ASCII letters in lower case.
    std::string folded() const;

  private:
    std::string drive_;
    bool root_ = false;
    std::vector<std::string> parts_;
};

}  // namespace qv

template <>
struct std::hash<qv::RelPath> {
    std::size_t operator()(const qv::RelPath& path) const noexcept;
};
