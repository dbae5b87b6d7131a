/*
 * Parses a path text into three fields (a drive, a root flag and a list of components) and does
 * all later work on those fields instead of the text. The constructor drops separators and "."
 * components, so str() always puts exactly one "/" between parts. operator/ applies the Windows
 * join rules to the fields. folded() and operator<=> lower ASCII letters, and std::hash hashes
 * folded(), so paths that operator== calls equal also hash alike.
 */
#include "qv/rel_path.h"

#include <algorithm>
#include <functional>

namespace qv {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// The position of the next separator at or after `from` (the end when none).
std::size_t next_separator(std::string_view text, std::size_t from) {
    while (from < text.size() && !is_separator(text[from])) ++from;
    return from;
}

}  // namespace

RelPath::RelPath(std::string_view path) {
    std::size_t pos = 0;
    // A share needs exactly two leading separators and then a non-separator; "///x" is a rooted
    // path instead. For "//srv/sh/a", server_end is 5 and share_end is 8, so the drive is
    // "//srv/sh", the path is rooted and its parts are ["a"].
    if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) &&
        !is_separator(path[2])) {
        // A share: "//server/share", which always has a root.
        const std::size_t server_end = next_separator(path, 2);
        const std::size_t share_end =
            server_end < path.size() ? next_separator(path, server_end + 1) : server_end;
        // The drive is always spelled with "/", so "\\srv\sh" also gives "//srv/sh".
        drive_ = "//" + std::string(path.substr(2, server_end - 2));
        if (server_end < path.size()) {
            drive_ += "/" + std::string(path.substr(server_end + 1, share_end - server_end - 1));
        }
        root_ = true;
        pos = share_end;
    } else if (path.size() >= 2 && path[1] == ':') {
        drive_ = std::string(path.substr(0, 2));
        pos = 2;
    }
    if (pos < path.size() && is_separator(path[pos])) root_ = true;
    while (pos < path.size()) {
        while (pos < path.size() && is_separator(path[pos])) ++pos;
        const std::size_t end = next_separator(path, pos);
        const std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") parts_.emplace_back(part);
        pos = end;
    }
}

// A path with no components is its own parent, so the parent of "C:/" is "C:/".
RelPath RelPath::parent() const {
    RelPath up = *this;
    if (!up.parts_.empty()) up.parts_.pop_back();
    return up;
}

std::string RelPath::str() const {
    std::string out = drive_;
    // The ends_with test avoids a doubled slash for a share such as "//srv/", whose drive already
    // ends in "/".
    if (root_ && !out.ends_with('/')) out += '/';
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i > 0) out += '/';
        out += parts_[i];
    }
    return out.empty() ? "." : out;
}

// Examples: "C:/a" / "/b" gives "C:/b"; "C:/a" / "D:b" gives "D:b"; "C:/a" / "c:b" gives "c:/a/b".
RelPath RelPath::operator/(const RelPath& sub) const {
    if (sub.root_) {
        RelPath joined = sub;
        if (sub.drive_.empty()) joined.drive_ = drive_;
        return joined;
    }
    if (!sub.drive_.empty() && ascii_lower(sub.drive_) != ascii_lower(drive_)) return sub;
    RelPath joined = *this;
    // The same drive written in another letter case takes the new spelling.
    if (!sub.drive_.empty()) joined.drive_ = sub.drive_;
    joined.parts_.insert(joined.parts_.end(), sub.parts_.begin(), sub.parts_.end());
    return joined;
}

std::string RelPath::folded() const {
    return ascii_lower(str());
}

std::weak_ordering RelPath::operator<=>(const RelPath& other) const {
    // The ordering compares component by component, not by text: "a/b" sorts before "a-b" because
    // "a" is a prefix of "a-b", even though "/" comes after "-". With the same drive, an unrooted
    // path ("" in the key) sorts before a rooted one ("/").
    auto key = [](const RelPath& path) {
        std::vector<std::string> parts{ascii_lower(path.drive_), path.root_ ? "/" : ""};
        for (const std::string& part : path.parts_) parts.push_back(ascii_lower(part));
        return parts;
    };
    const auto order = key(*this) <=> key(other);
    // Lowered keys that are equal mean the paths are equivalent, not identical, so the vector's
    // ordering is reported as weak.
    return order < 0   ? std::weak_ordering::less
           : order > 0 ? std::weak_ordering::greater
                       : std::weak_ordering::equivalent;
}

}  // namespace qv

std::size_t std::hash<qv::RelPath>::operator()(const qv::RelPath& path) const noexcept {
    return std::hash<std::string>()(path.folded());
}
