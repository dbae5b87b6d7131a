#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/value/value.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/libarchive_reader.h"
#include "valdex/archive/listed_names.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/member_name.h"
#include "valdex/archive/member_writer.h"
#include "valdex/archive/utf8_locale.h"
#include "valdex/archive/xz_decoder.h"
#include "valdex/archive/zstd_decoder.h"

namespace fs = std::filesystem;

namespace valdex {

namespace {
// The decoder behind libarchive's read callback. Exceptions must not cross
// libarchive's C frames, so a failure is kept here and rethrown afterwards.
struct DecodedInput {
    ArchiveDecoder& decoder;
    std::exception_ptr error;
    std::uint64_t skip = 0;  // decoded bytes still to be dropped before the tar
};

la_ssize_t read_decoded(archive* reader, void* client, const void** buffer) {
    auto* input = static_cast<DecodedInput*>(client);
    try {
        auto chunk = input->decoder.next();
        while (input->skip > 0 && !chunk.empty()) {
            const auto dropped =
                static_cast<std::size_t>(std::min<std::uint64_t>(input->skip, chunk.size()));
            input->skip -= dropped;
            chunk = chunk.subspan(dropped);
            if (chunk.empty()) chunk = input->decoder.next();
        }
        *buffer = chunk.data();
        return static_cast<la_ssize_t>(chunk.size());
    } catch (...) {
        input->error = std::current_exception();
        archive_set_error(reader, EIO, "decoding failed");
        return -1;
    }
}

// Wanted members by canonical name, as indexes into the request list.
std::unordered_map<std::string, std::size_t> index_wanted(const std::vector<WantedMember>& wanted,
                                                          const fs::path& dest_dir) {
    std::unordered_map<std::string, std::size_t> pending;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto name = normalize_member_name(wanted[i].name);
        if (!name)
            throw brix::UserError("Refusing to extract " + brix::quote_text(wanted[i].name) +
                                  ": the path leads outside " + dest_dir.string());
        pending.emplace(*name, i);  // a repeated name keeps its first request
    }
    return pending;
}
}  // namespace

std::unique_ptr<ArchiveDecoder> open_tar_decoder(TarCompression compression,
                                                 const fs::path& archive_path,
                                                 std::vector<InputPiece> pieces) {
    if (compression == TarCompression::Zstd)
        return std::make_unique<ZstdDecoder>(archive_path,
                                             ZstdDecoderOptions{.pieces = std::move(pieces)});
    return std::make_unique<XzDecoder>(archive_path, XzDecoderOptions{.pieces = std::move(pieces)});
}

ExtractResult extract_tar_members(TarCompression compression, const fs::path& archive_path,
                                  const fs::path& dest_dir, const std::vector<WantedMember>& wanted,
                                  const ProgressFunction& progress) {
    const auto decoder = open_tar_decoder(compression, archive_path);
    return extract_tar_members(*decoder, archive_path, dest_dir, wanted, progress);
}

ExtractResult extract_tar_members(ArchiveDecoder& decoder, const fs::path& archive_path,
                                  const fs::path& dest_dir, const std::vector<WantedMember>& wanted,
                                  const ProgressFunction& progress,
                                  const std::optional<TarStart>& start) {
    auto pending = index_wanted(wanted, dest_dir);
    DecodedInput input{decoder, nullptr, start ? start->skip : 0};
    ExtractResult result;
    if (pending.empty()) return result;

    DestinationTree tree(dest_dir);
    const Utf8LocaleScope
        utf8_names;  // before the reader: it keeps the character set it first sees
    ArchiveReader reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    read_tar_names_as_utf8(reader.get());
    std::vector<std::string> names;
    for (const auto& [name, index] : pending) names.push_back(name);
    ListedNames listed(names, ListedNames::Reading::MostlyAsStored);
    try {
        if (archive_read_open(reader.get(), &input, nullptr, read_decoded, nullptr) != ARCHIVE_OK)
            throw_archive_error(reader.get(), archive_path);
        // Stops as soon as every wanted member is taken: the rest is never decoded.
        bool first = true;
        while (!pending.empty()) {
            brix::check_interrupt();
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF && start && first)
                throw MemberIndexError("the archive ends where the index says " +
                                       brix::quote_text(start->name) + " starts");
            if (status == ARCHIVE_EOF) break;
            if (status < ARCHIVE_WARN) throw_archive_error(reader.get(), archive_path);
            const auto read = normalize_member_name(entry_name(entry));
            const auto name = read ? listed.find(*read).name : std::nullopt;
            if (start && first) {
                // The index that led here is right only if this is the member it named.
                first = false;
                if (name != start->name || !archive_entry_size_is_set(entry) ||
                    static_cast<std::uint64_t>(archive_entry_size(entry)) != start->size)
                    throw MemberIndexError("another member lies where the index says " +
                                           brix::quote_text(start->name) + " starts");
            }
            if (!name) continue;  // an unsafe name can never be a wanted one
            const auto found = name ? pending.find(*name) : pending.end();
            if (found == pending.end()) continue;
            const WantedMember& member = wanted[found->second];
            pending.erase(found);  // a later duplicate of the name is not taken again
            try {
                auto content =
                    write_member(reader.get(), entry, tree, *name, member, archive_path, progress);
                if (content) result.written_content[member.name] = std::move(*content);
                result.written.push_back(member.name);
            } catch (const MemberRefused& refused) {
                result.failed.push_back({member.name, refused.message()});
            } catch (const DestinationError& error) {
                // This file's place can't be written; the others may still be.
                result.failed.push_back({member.name, error.message()});
            }
        }
    } catch (const ArchiveError&) {
        if (input.error) std::rethrow_exception(input.error);
        throw;
    }
    std::vector<std::size_t> left;
    for (const auto& [name, index] : pending) left.push_back(index);
    std::sort(left.begin(), left.end());
    for (const std::size_t index : left) result.missing.push_back(wanted[index].name);
    return result;
}

void check_tar_archive(TarCompression compression, const fs::path& archive_path) {
    const bool zstd = compression == TarCompression::Zstd;
    const Utf8LocaleScope utf8_names;
    ArchiveReader reader(archive_read_new());
    if (zstd)
        archive_read_support_filter_zstd(reader.get());
    else
        archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    // libarchive's own single-threaded decoder decodes only what the first
    // header needs.
    open_archive_file(reader.get(), archive_path, 64 * 1024);
    archive_entry* entry = nullptr;
    if (archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN)
        throw_archive_error(reader.get(), archive_path);
    if (archive_filter_code(reader.get(), 0) != (zstd ? ARCHIVE_FILTER_ZSTD : ARCHIVE_FILTER_XZ))
        throw ArchiveError("Cannot read the archive " + archive_path.string() + ": it is not " +
                           (zstd ? "zstd" : "xz") + "-compressed");
}

}  // namespace valdex
