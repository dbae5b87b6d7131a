// The files a payload is made of: every regular file below SRC_DIR, found
// one folder at a time through open directory handles, so that nothing is
// packed through a link unless the engineer asks for it. What cannot be
// packed as it is (a symbolic link, or with links followed one that leads
// outside SRC_DIR, nowhere or back into a folder that holds it; a named
// pipe, a socket, a device) is refused, every such entry named in one error,
// instead of being packed as something else or dropped without a word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "brix/resources/rel_path.h"

namespace valdex::pack {

// One file to pack.
struct SourceEntry {
    std::filesystem::path path;  // where it is read: for a followed link, what it leads to
    brix::RelPath name;          // its path in the payload, each component as this system names it
    std::uint64_t size = 0;      // as the walk found it
};

enum class LinkPolicy {
    Refuse,        // every symbolic link is refused
    FollowInside,  // a link is packed as what it leads to, which must lie inside SRC_DIR
};

// Whether `path` is `dir` or lies below it, comparing components (both with
// their links resolved, for an answer about the files themselves).
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& dir);

// Every regular file below `src_dir` (whose own path may hold links), in
// the order of their payload names. Throws brix::UserError naming the
// entries that cannot be packed, or the folder that cannot be read with the
// system's reason.
std::vector<SourceEntry> gather_sources(const std::filesystem::path& src_dir, LinkPolicy links);

}  // namespace valdex::pack
