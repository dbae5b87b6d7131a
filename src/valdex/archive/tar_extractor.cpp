#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/value/value.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/archive_input.h"
#include "valdex/archive/decoding_start.h"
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
        // libarchive passes over the data of a member that is not taken (or
        // is refused at its header) by reading it through here, all within
        // one call for the next header, however much the member claims:
        // Ctrl+C must reach it between any two pieces.
        brix::check_interrupt();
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

// The file behind libarchive's read callback when it decodes the archive
// itself (the check of the first header), read at positions of its own.
struct FileInput {
    brix::os::File& file;
    std::exception_ptr error;
    std::uint64_t position = 0;
    std::vector<std::byte> buffer = std::vector<std::byte>(64 * 1024);
};

la_ssize_t read_file(archive* reader, void* client, const void** buffer) {
    auto* input = static_cast<FileInput*>(client);
    try {
        const std::size_t n =
            input->file.read_at(input->buffer.data(), input->buffer.size(), input->position);
        input->position += n;
        *buffer = input->buffer.data();
        return static_cast<la_ssize_t>(n);
    } catch (...) {
        input->error = std::current_exception();
        archive_set_error(reader, EIO, "read error");
        return -1;
    }
}

// Reads the first header of the tar `file` compressed as `type` says, with
// libarchive's own single-threaded decoder, which decodes only what that
// header needs.
void check_first_header(ArchiveType type, brix::os::File& file) {
    const bool zstd = type == ArchiveType::TarZstd;
    const fs::path& path = file.path();
    const Utf8LocaleScope utf8_names;
    ArchiveReader reader(archive_read_new());
    if (zstd)
        archive_read_support_filter_zstd(reader.get());
    else
        archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    FileInput input{file, nullptr};
    try {
        if (archive_read_open(reader.get(), &input, nullptr, read_file, nullptr) != ARCHIVE_OK)
            throw_archive_error(reader.get(), path);
        archive_entry* entry = nullptr;
        if (archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN)
            throw_archive_error(reader.get(), path);
    } catch (const ArchiveError& error) {
        if (input.error)
            throw ArchiveError("Cannot read the archive " + path.string(), input.error);
        throw;
    }
    if (archive_filter_code(reader.get(), 0) != (zstd ? ARCHIVE_FILTER_ZSTD : ARCHIVE_FILTER_XZ))
        throw ArchiveError("Cannot read the archive " + path.string() + ": it is not " +
                           (zstd ? "zstd" : "xz") + "-compressed");
}

// Where a decoder started within the archive leads: its first `skip` bytes
// come before the header of the member `name` (as normalize_member_name
// gives it), `size` bytes long.
struct TarStart {
    std::uint64_t skip = 0;
    std::string name;
    std::uint64_t size = 0;
};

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

// Takes the `wanted` members out of the tar that `decoder` decodes (see
// TarArchive::extract).
ExtractResult read_members(ArchiveDecoder& decoder, const fs::path& archive_path,
                           const fs::path& dest_dir, const std::vector<WantedMember>& wanted,
                           const ProgressFunction& progress, const std::optional<TarStart>& start) {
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
            const std::size_t index = found->second;
            const WantedMember& member = wanted[index];
            pending.erase(found);  // a later duplicate of the name is not taken again
            try {
                auto content =
                    write_member(reader.get(), entry, tree, *name, member, archive_path, progress);
                if (content) result.written_content[index] = std::move(*content);
                result.written.push_back(member.name);
            } catch (const MemberRefused& refused) {
                result.failed.push_back({member.name, refused.message(), refused.reason()});
                result.refused.push_back(index);
            } catch (const DestinationError& error) {
                // This file's place can't be written; the others may still
                // be, unless there is no room left for any of them.
                result.failed.push_back({member.name, error.message(), error.reason()});
                if (error.disk_full()) {
                    result.stopped = error.reason();
                    return result;
                }
            }
        }
    } catch (const ArchiveError&) {
        if (input.error) std::rethrow_exception(input.error);
        throw;
    }
    for (const auto& [name, index] : pending) result.missing.push_back(index);
    std::sort(result.missing.begin(), result.missing.end());
    return result;
}

}  // namespace

struct TarArchive::State {
    ArchiveType type;
    std::shared_ptr<brix::os::File> file;
    std::unique_ptr<ArchiveDecoder> decoder;
    std::optional<TarStart> start;  // where the decoder started, when within the archive

    void open_decoder(std::vector<InputPiece> pieces = {}) {
        decoder.reset();  // its thread stops before the next one starts
        if (type == ArchiveType::TarZstd)
            decoder = std::make_unique<ZstdDecoder>(
                file, ZstdDecoderOptions{.pieces = std::move(pieces)});
        else
            decoder =
                std::make_unique<XzDecoder>(file, XzDecoderOptions{.pieces = std::move(pieces)});
    }
};

TarArchive::TarArchive(ArchiveType type, fs::path file) : state_(std::make_unique<State>()) {
    if (type == ArchiveType::SevenZip)
        throw std::invalid_argument("TarArchive: a 7z archive is not a tar archive");
    state_->type = type;
    state_->file = open_archive(file);
}

void TarArchive::check() const {
    check_first_header(state_->type, *state_->file);
}

TarArchive::~TarArchive() = default;

void TarArchive::start_decoding() {
    state_->start.reset();
    state_->open_decoder();
}

void TarArchive::start_decoding_at(const MemberIndex& index, const IndexedMember& first) {
    State& s = *state_;
    s.decoder.reset();
    s.start.reset();
    const auto name = normalize_member_name(first.name);
    if (!name) throw MemberIndexError("it names an unsafe member");
    DecodingStart from = decoding_start(s.type, *s.file, index, first.header_offset);
    s.open_decoder(std::move(from.pieces));
    s.start = TarStart{from.skip, *name, first.size};
}

ExtractResult TarArchive::extract(const fs::path& dest_dir, const std::vector<WantedMember>& wanted,
                                  const ProgressFunction& progress) {
    State& s = *state_;
    if (!s.decoder) start_decoding();
    // Decoding is used up by this read, however it ends.
    const std::unique_ptr<ArchiveDecoder> decoder = std::move(s.decoder);
    const std::optional<TarStart> start = std::exchange(s.start, std::nullopt);
    return read_members(*decoder, s.file->path(), dest_dir, wanted, progress, start);
}

}  // namespace valdex
