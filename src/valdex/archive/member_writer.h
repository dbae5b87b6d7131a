// Reading the current member of an open libarchive reader: what it is, and
// writing it into the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "brix/os/file_time.h"
#include "valdex/archive/destination_tree.h"
#include "valdex/archive/extractor.h"

struct archive;
struct archive_entry;

namespace valdex {

// Why the entry is not written (a link, a device, a directory), or nothing
// for a plain regular file.
std::optional<std::string> refusal_reason(archive_entry* entry);

// The entry's modification time, if it has one.
std::optional<brix::os::FileTime> entry_mtime(archive_entry* entry);

// The entry's size as its header gives it, if it does.
std::optional<std::uint64_t> entry_declared_size(archive_entry* entry);

// Whether the entry has an execute bit.
bool entry_is_executable(archive_entry* entry);

// Calls `take(data, size, offset)` for each block of the current entry's
// data, then `progress` with the block's size, checking for Ctrl+C in
// between. Throws ArchiveError (naming `archive_path`) when the data cannot
// be read.
using BlockFunction = std::function<void(const void* data, std::size_t size, std::uint64_t offset)>;
void for_each_data_block(archive* reader, const std::filesystem::path& archive_path,
                         const BlockFunction& take, const ProgressFunction& progress);

// Refuses (MemberRefused) an entry whose header gives it more than
// `max_size` bytes.
void check_declared_size(archive_entry* entry, std::string_view member,
                         std::optional<std::uint64_t> max_size);

// Writes the current entry of `reader`, a regular file, to
// `tree`/`member` through a MemberFile, with `wanted.mtime` or else the
// entry's own time. Returns what it wrote when the bytes came in one piece
// (see MemberFile::commit). Throws MemberRefused when the entry is not a
// regular file, its place is unsafe, its header or data say it holds more
// than `wanted.max_size` bytes, or its content does not hash to
// `wanted.xxh64` (the target is then left alone); ArchiveError (naming `archive_path`)
// when the archive data cannot be read, DestinationError when writing fails.
std::optional<WrittenContent> write_member(archive* reader, archive_entry* entry,
                                           DestinationTree& tree, std::string_view member,
                                           const WantedMember& wanted,
                                           const std::filesystem::path& archive_path,
                                           const ProgressFunction& progress);

// Opens `archive_path` for `reader`, reading `block_size` bytes at a time.
// Throws ArchiveError naming it (with the system's error as cause when
// there is one).
void open_archive_file(archive* reader, const std::filesystem::path& archive_path,
                       std::size_t block_size);

// An ArchiveError for `archive_path` with libarchive's message of `reader`.
[[noreturn]] void throw_archive_error(archive* reader, const std::filesystem::path& archive_path);

}  // namespace valdex
