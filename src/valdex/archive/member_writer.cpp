#include "valdex/archive/member_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include "brix/digest/hash.h"
#include "brix/errors/interrupt.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/replacement_file.h"

namespace valdex {

namespace {
// Why an entry that is not a plain regular file is refused, or nothing.
std::optional<std::string> refusal_reason(archive_entry* entry) {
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

std::optional<std::int64_t> entry_mtime_ns(archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
    return std::int64_t{archive_entry_mtime(entry)} * 1'000'000'000 +
           archive_entry_mtime_nsec(entry);
}
}  // namespace

std::string entry_name(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* raw = archive_entry_pathname(entry)) return raw;
    return {};
}

void throw_archive_error(archive* reader, const std::filesystem::path& archive_path) {
    const char* message = archive_error_string(reader);
    throw ArchiveError("Cannot read the archive " + archive_path.string() + ": " +
                       (message && *message ? message : "the archive is damaged or truncated"));
}

std::optional<std::string> write_member(archive* reader, archive_entry* entry,
                                        DestinationTree& tree, std::string_view member,
                                        std::optional<std::int64_t> mtime_ns,
                                        const std::filesystem::path& archive_path,
                                        const ProgressFunction& progress) {
    if (auto reason = refusal_reason(entry))
        throw MemberRefused(std::string(member) + ": " + *reason);
    const bool executable = (archive_entry_perm(entry) & 0111) != 0;
    ReplacementFile file(tree.prepare_file(member), executable);
    brix::digest::Hash hash = brix::digest::new_hash("xxh64");
    bool in_one_piece = true;  // every block so far followed the one before
    std::uint64_t end = 0;
    for (;;) {
        brix::check_interrupt();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) throw_archive_error(reader, archive_path);
        file.write_at(block, size, static_cast<std::uint64_t>(offset));
        in_one_piece = in_one_piece && static_cast<std::uint64_t>(offset) == end;
        if (in_one_piece) hash.update(block, size);
        end = std::max(end, static_cast<std::uint64_t>(offset) + size);
        if (progress && size) progress(size);
    }
    const std::uint64_t size = archive_entry_size_is_set(entry)
                                   ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                   : end;
    file.commit(std::max(size, end), mtime_ns ? mtime_ns : entry_mtime_ns(entry));
    if (!in_one_piece || size > end) return std::nullopt;
    return hash.hexdigest();
}

}  // namespace valdex
