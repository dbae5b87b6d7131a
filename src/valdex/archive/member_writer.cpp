/*
 * Writes a libarchive entry into the destination. write_member refuses anything but a regular file
 * and checks the header's size before any file is created. It then streams every data block into a
 * MemberFile, which bounds the size and checks the hash. Only then does it commit the file with
 * its final size and time. open_archive_file and throw_archive_error turn libarchive failures into
 * ArchiveError, using the system's errno as the cause when there is one.
 */
#include "valdex/archive/member_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <exception>
#include <string>
#include <system_error>

#include "brix/errors/interrupt.h"
#include "brix/os/os_error.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/libarchive_reader.h"
#include "valdex/archive/member_file.h"

namespace valdex {

std::optional<std::string> refusal_reason(archive_entry* entry) {
    // Checked before the file type, so a hard link is refused whatever type its entry reports.
    if (archive_entry_hardlink(entry)) return "it is a hard link; only regular files are extracted";
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return std::nullopt;
        case AE_IFLNK:
            return "it is a symbolic link; only regular files are extracted";
        case AE_IFDIR:
            return "it is a directory";
        default:
            return "it is a device or special file; only regular files are extracted";
    }
}

std::optional<brix::os::FileTime> entry_mtime(archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
    return brix::os::FileTime{archive_entry_mtime(entry),
                              static_cast<std::uint32_t>(archive_entry_mtime_nsec(entry))};
}

std::optional<std::uint64_t> entry_declared_size(archive_entry* entry) {
    if (!archive_entry_size_is_set(entry)) return std::nullopt;
    return static_cast<std::uint64_t>(archive_entry_size(entry));
}

bool entry_is_executable(archive_entry* entry) {
    // Any owner, group or other execute bit counts: mode 0744 is executable, 0644 is not.
    return (archive_entry_perm(entry) & 0111) != 0;
}

void throw_archive_error(archive* reader, const std::filesystem::path& archive_path) {
    const char* message = archive_error_string(reader);
    throw ArchiveError("Cannot read the archive " + archive_path.string() + ": " +
                       (message && *message ? message : "the archive is damaged or truncated"));
}

void open_archive_file(archive* reader, const std::filesystem::path& archive_path,
                       std::size_t block_size) {
    if (read_open_path(reader, archive_path, block_size) == ARCHIVE_OK) return;
    // A positive errno means the system refused the file, so it becomes the cause; otherwise
    // libarchive's own message is used.
    const int err = archive_errno(reader);
    if (err > 0)
        throw ArchiveError(
            "Cannot open the archive " + archive_path.string(),
            std::make_exception_ptr(brix::os::OsError(
                "cannot open file", archive_path, std::error_code(err, std::generic_category()))));
    throw_archive_error(reader, archive_path);
}

void for_each_data_block(archive* reader, const std::filesystem::path& archive_path,
                         const BlockFunction& take, const ProgressFunction& progress) {
    for (;;) {
        // Checked before each read so Ctrl+C stops a long member between blocks.
        brix::check_interrupt();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        // ARCHIVE_EOF here ends only the current entry's data.
        if (status == ARCHIVE_EOF) return;
        if (status != ARCHIVE_OK) throw_archive_error(reader, archive_path);
        take(block, size, static_cast<std::uint64_t>(offset));
        // Progress is reported after take returns, so a block that take throws on is not counted;
        // empty blocks report nothing.
        if (progress && size) progress(static_cast<std::int64_t>(size));
    }
}

void check_declared_size(archive_entry* entry, std::string_view member,
                         std::optional<std::uint64_t> max_size) {
    const auto declared = entry_declared_size(entry);
    // A header without a size passes here; its data is still bounded by max_size when
    // MemberFile::write receives it.
    if (max_size && declared && *declared > *max_size)
        throw MemberRefused(std::string(member) + ": its header gives it " +
                                std::to_string(*declared) + " bytes, more than the " +
                                std::to_string(*max_size) + " bytes listed for it",
                            MORE_THAN_LISTED);
}

std::optional<WrittenContent> write_member(archive* reader, archive_entry* entry,
                                           DestinationTree& tree, std::string_view member,
                                           const WantedMember& wanted,
                                           const std::filesystem::path& archive_path,
                                           const ProgressFunction& progress) {
    if (auto reason = refusal_reason(entry))
        throw MemberRefused(std::string(member) + ": " + *reason, *reason);
    // Runs before prepare_file, so an oversized header is refused without creating a temporary
    // file.
    check_declared_size(entry, member, wanted.max_size);
    MemberFile file(tree.prepare_file(member), entry_is_executable(entry), std::string(member),
                    wanted.max_size, wanted.xxh64);
    for_each_data_block(
        reader, archive_path,
        [&](const void* data, std::size_t size, std::uint64_t offset) {
            file.write(data, size, offset);
        },
        progress);
    // The declared size lets a trailing hole be kept; a listed mtime takes precedence over the
    // entry's own.
    return file.commit(entry_declared_size(entry),
                       wanted.mtime ? wanted.mtime : entry_mtime(entry));
}

}  // namespace valdex
