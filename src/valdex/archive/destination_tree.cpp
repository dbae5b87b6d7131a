/*
 * Gives each extracted member an open parent directory, reached from the destination's handle one
 * name at a time, making missing directories and replacing links by real ones on the way.
 * prepare_file splits the member at '/', walks its parents through open_directories (each opened
 * inside the one before), refuses a member that is an existing directory, then has
 * StaleTemporaries clear leftover temporaries for that name. StaleTemporaries lists each parent
 * directory once, keyed by the member's directory text, and keeps the unmatched temporaries for
 * later members of the same directory. A failing system raises DestinationError; what the archive
 * asks for and can't get raises MemberRefused.
 */
#include "valdex/archive/destination_tree.h"

#include <optional>

#include "brix/os/os_error.h"
#include "brix/os/replacement_file.h"
#include "valdex/archive/archive_error.h"

namespace fs = std::filesystem;
namespace os = brix::os;

namespace valdex {

namespace {
// Tries at making one directory of a member's path: a bound on races with
// something that keeps putting other things in its place.
constexpr int MAX_TRIES = 16;

// Splits at every '/', keeping empty parts: "a//b/" gives "a", "", "b", "" and "" gives one empty
// part, so there is always a last part for prepare_file to take as the name.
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

// Opens the directory `name` in `parent`, making it when it is missing and
// replacing a link there (only the link goes, never what it leads to) by a
// real directory.
os::Directory open_or_make_directory(const os::Directory& parent, const std::string& name) {
    const fs::path path = parent.path_of(name);
    bool retried = false;
    // Each round either returns the opened directory, throws, or changes the entry (makes it, or
    // removes a link) and tries again; MAX_TRIES bounds the rounds when something keeps changing
    // it.
    for (int tries = 0; tries < MAX_TRIES; ++tries) {
        std::optional<os::OsError> failure;
        try {
            return parent.open_directory(name);
        } catch (const os::OsError& e) {
            // Kept so that a second failure on a directory reports the open's own error.
            failure = e;
        }
        os::EntryKind kind;
        try {
            kind = parent.entry_kind(name);
        } catch (const os::OsError& e) {
            throw DestinationError("Cannot access " + path.string(), e);
        }
        switch (kind) {
            case os::EntryKind::Directory:
                // Unreadable, or it became a directory just now: one more try.
                if (retried) throw DestinationError("Cannot open " + path.string(), *failure);
                retried = true;
                continue;
            case os::EntryKind::Link:
                try {
                    parent.remove_link(name);
                } catch (const os::OsError& e) {
                    throw DestinationError("Cannot replace the link " + path.string(), e);
                }
                // With the link gone, a real directory is made in its place and the next round
                // opens it.
                [[fallthrough]];
            case os::EntryKind::Missing:
                try {
                    parent.make_directory(name);
                } catch (const os::OsError& e) {
                    throw DestinationError("Cannot create the directory " + path.string(), e);
                }
                // The next round opens the directory just made.
                continue;
            case os::EntryKind::Other:
                throw MemberRefused(path.string() + " is in the way: it is not a directory",
                                    IN_THE_WAY);
        }
    }
    // Reached only when every round ended in another try.
    throw MemberRefused(path.string() + " keeps changing: it cannot be made a directory",
                        "keeps changing");
}
}  // namespace

DestinationTree::DestinationTree(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    // The std::error_code is carried in an OsError with no message of its own.
    if (ec)
        throw DestinationError("Cannot create the destination directory " + root_.string(),
                               os::OsError("", root_, ec));
    try {
        root_dir_ = os::Directory::open(root_);
    } catch (const os::OsError& e) {
        throw DestinationError("Cannot access the destination directory " + root_.string(), e);
    }
}

os::Directory DestinationTree::open_directories(const std::vector<std::string>& components) {
    std::vector<os::Directory> chain;  // each opened in the one before, the first in the root
    for (const std::string& name : components) {
        // Empty and "." parts are skipped, so "a//b" and "./a/b" open the same directories as
        // "a/b".
        if (name.empty() || name == ".") continue;
        chain.push_back(open_or_make_directory(chain.empty() ? root_dir_ : chain.back(), name));
    }
    // A member at the root gets its own handle, so root_dir_ stays open for later members.
    if (chain.empty()) return root_dir_.duplicate();
    // The chain keeps each parent open until the directory inside it has been opened.
    return std::move(chain.back());
}

void StaleTemporaries::remove_for(const os::Directory& parent, const std::string& dir_key,
                                  const std::string& name) {
    // A directory is listed on its first request only; later requests use the list kept under
    // dir_key.
    auto found = temporaries_.find(dir_key);
    if (found == temporaries_.end()) {
        std::vector<std::string> temporaries;
        try {
            for (std::string& entry : parent.list())
                if (entry.ends_with(os::ReplacementFile::TEMPORARY_SUFFIX))
                    temporaries.push_back(std::move(entry));
        } catch (const os::OsError&) {  // an unreadable directory keeps what it has
        }
        // A directory that failed to list is kept with an empty list, so it is not listed again.
        found = temporaries_.emplace(dir_key, std::move(temporaries)).first;
    }
    std::vector<std::string>& temporaries = found->second;
    // Each temporary of `name` leaves the list whether or not its removal worked, so it is tried
    // once; those of other names stay for their own members.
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
    // split_member always yields a last part: for "a/b" the name is "b" and the components are
    // "a".
    std::string name = std::move(components.back());
    components.pop_back();
    const std::size_t slash = member.rfind('/');
    // The member's text up to its last slash: "a/b/c" gives "a/b", a member at the root gives "".
    const std::string dir_key(slash == std::string_view::npos ? "" : member.substr(0, slash));
    os::Directory parent = open_directories(components);
    fs::path path = parent.path_of(name);
    os::EntryKind kind;
    try {
        kind = parent.entry_kind(name);
    } catch (const os::OsError& e) {
        throw DestinationError("Cannot access " + path.string(), e);
    }
    // Only a directory is refused here; a file or link under the name passes.
    if (kind == os::EntryKind::Directory)
        throw MemberRefused(path.string() + " is in the way: it is a directory", IN_THE_WAY);
    // Temporaries are cleared only once the member has passed every check.
    temporaries_.remove_for(parent, dir_key, name);
    return {std::move(parent), std::move(name), std::move(path)};
}

void DestinationTree::prepare_directory(std::string_view member) {
    // Every part, the last included, becomes a directory; a trailing slash gives an empty last
    // part that is skipped.
    open_directories(split_member(member));
}

}  // namespace valdex
