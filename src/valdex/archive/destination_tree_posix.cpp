/*
 * Prepares members by path: the destination's real path is resolved once, and each member's
 * parents are walked with lstat, missing ones made, and a link accepted only when it resolves to a
 * directory within the real root. Checked parents are remembered by their member prefix in
 * checked_dirs_, so each is looked at once. prepare_file returns a full path rather than an open
 * directory.
 */
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "valdex/archive/archive_error.h"
#include "valdex/archive/destination_tree.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {
// The path with every link resolved, or empty with errno set.
std::string real_path(const fs::path& path) {
    // realpath with a null buffer allocates the result; the unique_ptr frees it.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// "/srv/a" is within "/srv", but "/srv/ab" is not within "/srv/a": the next character must be '/'.
// The root "/" holds every path.
bool is_within(const std::string& path, const std::string& root) {
    if (path == root) return true;
    if (root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}
}  // namespace

DestinationTree::DestinationTree(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec)
        throw DestinationError("Cannot create the destination directory " + root_.string(),
                               ec.value());
    // Links in the destination's own path are resolved, so link targets compare with the same
    // form.
    real_root_ = real_path(root_);
    if (real_root_.empty())
        throw DestinationError("Cannot access the destination directory " + root_.string(), errno);
    struct stat st {};
    // stat follows links, so the destination may be a link to a directory.
    if (stat(real_root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw DestinationError("The destination " + root_.string() + " is not a directory");
}

void DestinationTree::check_link_stays_inside(const fs::path& link) const {
    const std::string target = real_path(link);
    if (target.empty() || !is_within(target, real_root_))
        throw MemberRefused(link.string() + " is a link that leads outside " + root_.string());
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw MemberRefused(link.string() + " is a link to something other than a directory");
}

// Walks the first `length` bytes of the member: for "a/b/c" with length 3 it checks "a", then
// "a/b", and stops.
fs::path DestinationTree::ensure_directories(std::string_view member, std::size_t length) {
    fs::path current = root_;
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = member.find('/', start);
        if (end == std::string_view::npos || end > length) end = length;
        current /= std::string(member.substr(start, end - start));
        const std::string key(member.substr(0, end));
        start = end + 1;
        // A checked prefix is skipped, but `current` has already grown by its part.
        if (checked_dirs_.count(key)) continue;

        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) throw DestinationError("Cannot access " + current.string(), errno);
            // EEXIST is accepted when something made the entry between the lstat and mkdir; the
            // lstat below shows what it is.
            if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
                throw DestinationError("Cannot create the directory " + current.string(), errno);
            if (lstat(current.c_str(), &st) != 0)
                throw DestinationError("Cannot access " + current.string(), errno);
        }
        if (S_ISLNK(st.st_mode))
            check_link_stays_inside(current);
        else if (!S_ISDIR(st.st_mode))
            throw MemberRefused(current.string() + " is in the way: it is not a directory");
        // Recorded only once the checks have passed.
        checked_dirs_.insert(key);
    }
    return current;
}

fs::path DestinationTree::prepare_file(std::string_view member) {
    const std::size_t slash = member.rfind('/');
    fs::path target = slash == std::string_view::npos ? root_ : ensure_directories(member, slash);
    target /= std::string(slash == std::string_view::npos ? member : member.substr(slash + 1));
    struct stat st {};
    // lstat does not follow a link under the member's name; only a real directory is refused.
    if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw MemberRefused(target.string() + " is a directory");
    return target;
}

void DestinationTree::prepare_directory(std::string_view member) {
    ensure_directories(member, member.size());
}

}  // namespace valdex
