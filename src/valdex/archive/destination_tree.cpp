#include "valdex/archive/destination_tree.h"

#include <deque>
#include <optional>

#include "brix/os/os_error.h"
#include "brix/os/replacement_file.h"
#include "brix/os/utf8_path.h"
#include "valdex/archive/archive_error.h"

namespace fs = std::filesystem;
namespace os = brix::os;

namespace valdex {

namespace {
// Directories opened and links followed for one member at most: a bound on
// link loops.
constexpr int MAX_STEPS = 256;

std::vector<std::string> split_member(std::string_view member) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= member.size()) {
        std::size_t end = member.find('/', start);
        if (end == std::string_view::npos) end = member.size();
        parts.emplace_back(member.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The components of `path` in order, as UTF-8 (a root comes first as itself).
std::vector<std::string> path_components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path) parts.push_back(os::path_utf8(part));
    return parts;
}

// The components of the absolute `target` below `root`, or nothing when it
// does not start with `root`. Nothing is resolved here: ".." and links in
// the rest are walked like any other components.
std::optional<std::vector<std::string>> below(const fs::path& target, const fs::path& root) {
    const std::vector<std::string> target_parts = path_components(target);
    std::vector<std::string> root_parts = path_components(root);
    if (!root_parts.empty() && root_parts.back().empty()) root_parts.pop_back();  // a trailing "/"
    if (target_parts.size() < root_parts.size() ||
        !std::equal(root_parts.begin(), root_parts.end(), target_parts.begin()))
        return std::nullopt;
    return std::vector<std::string>(target_parts.begin() + static_cast<long>(root_parts.size()),
                                    target_parts.end());
}
}  // namespace

DestinationTree::DestinationTree(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec)
        throw DestinationError("Cannot create the destination directory " + root_.string(),
                               os::OsError("", root_, ec));
    try {
        root_dir_ = os::Directory::open(root_);
        real_root_ = root_dir_.real_path();
    } catch (const os::OsError& e) {
        throw DestinationError("Cannot access the destination directory " + root_.string(), e);
    }
}

os::Directory DestinationTree::open_directories(std::vector<std::string> components,
                                                std::string_view shown) {
    std::vector<os::Directory> chain;  // each opened in the one before, the first in the root
    std::deque<std::string> todo(components.begin(), components.end());
    fs::path link;  // the link followed last, for messages
    bool retried = false;
    int steps = 0;
    const auto outside = [&] {
        return MemberRefused(link.string() + " is a link that leads outside " + root_.string());
    };
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {  // only ever from a link's target
            if (chain.empty()) throw outside();
            chain.pop_back();
            continue;
        }
        if (++steps > MAX_STEPS)
            throw MemberRefused(std::string(shown) + ": too many links on its way");
        const os::Directory& here = chain.empty() ? root_dir_ : chain.back();
        const fs::path path = here.path_of(name);
        std::optional<os::OsError> failure;
        try {
            chain.push_back(here.open_directory(name));
            retried = false;
            continue;
        } catch (const os::OsError& e) {
            failure = e;
        }
        os::EntryKind kind;
        try {
            kind = here.entry_kind(name);
        } catch (const os::OsError& e) {
            throw DestinationError("Cannot access " + path.string(), e);
        }
        switch (kind) {
            case os::EntryKind::Directory:
                // Unreadable, or it became a directory just now: one more try.
                if (retried) throw DestinationError("Cannot open " + path.string(), *failure);
                retried = true;
                todo.push_front(name);
                break;
            case os::EntryKind::Missing:
                try {
                    here.make_directory(name);
                } catch (const os::OsError& e) {
                    throw DestinationError("Cannot create the directory " + path.string(), e);
                }
                todo.push_front(name);
                break;
            case os::EntryKind::Link: {
                fs::path target;
                try {
                    target = os::utf8_path(here.read_link(name));
                } catch (const os::OsError& e) {
                    throw DestinationError("Cannot access " + path.string(), e);
                }
                link = path;
                std::vector<std::string> next;
                if (target.is_absolute()) {
                    const auto inside = below(target, real_root_);
                    if (!inside) throw outside();
                    next = *inside;
                    chain.clear();
                } else {
                    next = path_components(target);
                }
                todo.insert(todo.begin(), next.begin(), next.end());
                break;
            }
            case os::EntryKind::Other:
                throw MemberRefused(path.string() + " is in the way: it is not a directory");
        }
    }
    if (chain.empty()) return root_dir_.duplicate();
    return std::move(chain.back());
}

void DestinationTree::remove_stale_temporaries(const os::Directory& parent,
                                               const std::string& dir_key,
                                               const std::string& name) {
    auto found = temporaries_.find(dir_key);
    if (found == temporaries_.end()) {
        std::vector<std::string> temporaries;
        try {
            for (std::string& entry : parent.list())
                if (entry.ends_with(os::ReplacementFile::TEMPORARY_SUFFIX))
                    temporaries.push_back(std::move(entry));
        } catch (const os::OsError&) {  // an unreadable directory keeps what it has
        }
        found = temporaries_.emplace(dir_key, std::move(temporaries)).first;
    }
    std::vector<std::string>& temporaries = found->second;
    std::erase_if(temporaries, [&](const std::string& entry) {
        if (!os::ReplacementFile::is_temporary_of(entry, name)) return false;
        try {
            parent.remove_unused_file(entry);  // a live run's file stays
        } catch (const os::OsError&) {         // left for a later run
        }
        return true;
    });
}

DestinationTree::Place DestinationTree::prepare_file(std::string_view member) {
    std::vector<std::string> components = split_member(member);
    std::string name = std::move(components.back());
    components.pop_back();
    const std::size_t slash = member.rfind('/');
    const std::string dir_key(slash == std::string_view::npos ? "" : member.substr(0, slash));
    os::Directory parent = open_directories(std::move(components), member);
    fs::path path = parent.path_of(name);
    os::EntryKind kind;
    try {
        kind = parent.entry_kind(name);
    } catch (const os::OsError& e) {
        throw DestinationError("Cannot access " + path.string(), e);
    }
    if (kind == os::EntryKind::Directory) throw MemberRefused(path.string() + " is a directory");
    remove_stale_temporaries(parent, dir_key, name);
    return {std::move(parent), std::move(name), std::move(path)};
}

void DestinationTree::prepare_directory(std::string_view member) {
    open_directories(split_member(member), member);
}

}  // namespace valdex
