// What the archive engine must never do, whatever the archive holds:
// write outside the destination, create anything but regular files and
// directories, write a file it was not asked for or one larger than its
// bound, or leave a temporary file behind.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brix/errors/error.h"
#include "fuzz_support.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/libarchive_reader.h"
#include "valdex/archive/member_name.h"
#include "valdex/archive/member_writer.h"
#include "valdex/archive/utf8_locale.h"

namespace valdex::fuzz {

// The canonical names of the members that libarchive finds in `reader`
// (opened), at most `limit` of them; reading stops at the first error.
inline std::vector<std::string> member_names(archive* reader, std::size_t limit = 64) {
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    while (names.size() < limit && archive_read_next_header(reader, &entry) >= ARCHIVE_WARN)
        if (auto name = normalize_member_name(entry_name(entry))) names.push_back(*name);
    return names;
}

// The most bytes each file may have, by name.
using Bounds = std::unordered_map<std::string, std::uint64_t>;

// Bounds for `names`: small and larger ones in turn, so that members are
// both taken and refused for their size.
inline Bounds bounds_for(const std::vector<std::string>& names) {
    Bounds sizes;
    for (std::size_t i = 0; i < names.size(); ++i) sizes.emplace(names[i], i % 2 ? 64 : 4096);
    return sizes;
}

// The files of `bounds`, each bounded, with `mtime` when given, in the order of `names`.
inline std::vector<WantedMember> wanted_for(
    const std::vector<std::string>& names, const Bounds& bounds,
    std::optional<brix::os::FileTime> mtime = std::nullopt) {
    std::vector<WantedMember> wanted;
    for (const std::string& name : names) wanted.push_back({name, mtime, bounds.at(name)});
    return wanted;
}

// Checks the scratch directory after an extraction into `dest` below it,
// with `archive` beside it: nothing else appeared there, and `dest` holds
// only directories and the `allowed` files within their bounds.
inline void check_extraction(const std::filesystem::path& scratch,
                             const std::filesystem::path& archive,
                             const std::filesystem::path& dest, const Bounds& allowed,
                             const ExtractResult& result) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(scratch))
        if (entry.path() != archive && entry.path() != dest)
            broken("written outside the destination: " + entry.path().string());
    if (!fs::exists(fs::symlink_status(dest))) return;
    for (const auto& entry : fs::recursive_directory_iterator(dest)) {
        const fs::file_status status = entry.symlink_status();
        const std::string name = fs::relative(entry.path(), dest).generic_string();
        if (name.find(".valdex-part") != std::string::npos) broken("temporary file left: " + name);
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) broken("neither a file nor a directory: " + name);
        const auto bound = allowed.find(name);
        if (bound == allowed.end()) broken("a file that was not asked for: " + name);
        if (fs::file_size(entry.path()) > bound->second)
            broken("a file larger than its bound: " + name);
    }
    for (const std::string& name : result.written)
        if (!fs::is_regular_file(fs::symlink_status(dest / name)))
            broken("reported written but not there: " + name);
}

}  // namespace valdex::fuzz
