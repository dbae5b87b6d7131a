// Writing one member of an open libarchive reader into the destination.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "valdex/archive/destination_tree.h"
#include "valdex/archive/extractor.h"

struct archive;
struct archive_entry;

namespace valdex {

// The entry's name as stored (UTF-8 where the format says so, else its bytes).
std::string entry_name(archive_entry* entry);

// Writes the current entry of `reader`, a regular file, to
// `tree`/`member` through a ReplacementFile, with `mtime_ns` or else the
// entry's own time. Returns the XXH64 (hex) of the bytes written when they
// came front to back without holes, so that they need not be read again to
// be checked; none for a file with holes. Throws MemberRefused when the
// entry is not a regular file or its place is unsafe, ArchiveError (naming
// `archive_path`) when the archive data cannot be read, DestinationError
// when writing fails.
std::optional<std::string> write_member(archive* reader, archive_entry* entry,
                                        DestinationTree& tree, std::string_view member,
                                        std::optional<std::int64_t> mtime_ns,
                                        const std::filesystem::path& archive_path,
                                        const ProgressFunction& progress);

// An ArchiveError for `archive_path` with libarchive's message of `reader`.
[[noreturn]] void throw_archive_error(archive* reader, const std::filesystem::path& archive_path);

}  // namespace valdex
