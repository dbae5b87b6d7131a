#include "valdex/extract/extract.h"

#include <cstdint>
#include <string>
#include <vector>

#include "brix/digest/file_time.h"
#include "brix/errors/user_error.h"
#include "brix/resources/resource_path.h"
#include "brix/text/printable.h"
#include "qv/echo_indent.h"
#include "qv/progress.h"
#include "valdex/archive/archive_decoder.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/decoding_start.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/member_name.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

std::int64_t total_size(const FileInfos& infos) {
    std::int64_t size = 0;
    for (const auto& [path, file_info] : infos) size += file_info.size;
    return size;
}

// Raises the report of the files that are still wrong, after logging it.
void fail_if_bad(const FileInfos& bad) {
    if (bad.empty()) return;
    std::vector<std::string> paths;
    for (const auto& [path, file_info] : bad) paths.push_back(brix::text::printable(path.str()));
    const std::string message =
        format_in_lines("Failed to decompress:", paths, ":", DISPLAY_FILE_LINES_LIMIT, "file");
    extract_logger().error(message);
    throw brix::UserError(message);
}

// Names come from the archive and the manifest: control characters in them
// are shown escaped, never sent to the terminal or the log as they are.
void log_member_errors(const ExtractResult& result) {
    using brix::text::printable;
    for (const auto& failure : result.failed)
        extract_logger().error("Error extracting %s: %s", printable(failure.name),
                               printable(failure.reason));
    for (const auto& name : result.missing)
        extract_logger().error("Error extracting %s: %s", printable(name),
                               "not found in the archive");
}

// A progress display's advance function that also counts what it was given,
// so that the display can be completed when members were not written whole.
class CountedAdvance {
  public:
    explicit CountedAdvance(const qv::AdvanceProgressFunction& advance) : advance_(advance) {}
    void operator()(std::uint64_t bytes) {
        done_ += bytes;
        advance_(static_cast<std::int64_t>(bytes));
    }
    // Advances the display to `total`.
    void complete(std::uint64_t total) {
        if (total > done_) (*this)(total - done_);
    }

  private:
    const qv::AdvanceProgressFunction& advance_;
    std::uint64_t done_ = 0;
};

// The decoder for a run whose first needed file is `first`: when the member
// index places it beyond the start of the archive, one that starts at the
// block or frame that holds it, with where it leads in `start`; otherwise
// one that reads the whole archive.
std::unique_ptr<ArchiveDecoder> open_decoder(TarCompression compression,
                                             const std::filesystem::path& archive,
                                             const brix::RelPath& first, const FileInfo& info,
                                             std::optional<TarStart>& start) {
    start.reset();
    const auto name = normalize_member_name(first.str());
    try {
        const MemberIndex index = read_member_index(member_index_path(archive));
        for (const IndexedMember& member : index.members) {
            if (!name || normalize_member_name(member.name) != name) continue;
            if (member.header_offset == 0 || member.size != static_cast<std::uint64_t>(info.size))
                break;  // nothing to skip, or an index of other files
            DecodingStart from = decoding_start(compression, archive, index, member.header_offset);
            start = TarStart{from.skip, *name, member.size};
            extract_logger().debug("Decoding %s from %s on, as its member index says", archive,
                                   brix::text::printable(*name));
            return open_tar_decoder(compression, archive, std::move(from.pieces));
        }
    } catch (const MemberIndexError& error) {
        extract_logger().debug("Not using the member index of %s: %s", archive, error.what());
    }
    return open_tar_decoder(compression, archive);
}

// Adds what `more` did to `result`, whose missing members `more` looked for again.
void merge(ExtractResult& result, ExtractResult&& more) {
    result.written.insert(result.written.end(), more.written.begin(), more.written.end());
    for (auto& [name, content] : more.written_content) result.written_content[name] = content;
    result.failed.insert(result.failed.end(), more.failed.begin(), more.failed.end());
    result.missing = std::move(more.missing);
}

std::optional<std::size_t> extract_tar_archive(TarCompression compression,
                                               const std::filesystem::path& archive_file,
                                               const std::filesystem::path& dest_dir,
                                               const Manifest& manifest) {
    // The archive must be readable even when there is nothing to take from
    // it: a broken archive is a broken installer, whatever the destination holds.
    check_tar_archive(compression, archive_file);
    // Decoding starts as soon as the first file needed (in archive order) is
    // known, and goes on while the others are checked; with the member
    // index, read only then, at the block or frame that holds that file.
    std::unique_ptr<ArchiveDecoder> decoder;
    std::optional<TarStart> start;
    const auto start_decoding = [&](const brix::RelPath& first) {
        decoder =
            open_decoder(compression, archive_file, first, *manifest.binaries.find(first), start);
    };
    const FileInfos to_extract =
        files_to_be_decompressed(manifest.binaries, dest_dir, {}, start_decoding);
    if (to_extract.empty()) return 0;
    if (!decoder) start_decoding(to_extract.begin()->first);

    const std::int64_t size = total_size(to_extract);
    info(std::to_string(to_extract.size()) + " files (" + std::to_string(size) +
         " bytes) to be decompressed.");
    extract_logger().info("Decompressing %s", archive_file);
    ExtractResult result;
    {
        qv::ProgressCtx progress("Decompressing...", size, {.transient = false});
        std::vector<WantedMember> wanted;
        wanted.reserve(to_extract.size());
        const brix::filetools::LocalTimeZone zone;  // for times recorded without an offset
        for (const auto& [path, file_info] : to_extract)
            wanted.push_back({path.str(), brix::filetools::to_file_time(file_info.mtime, zone),
                              static_cast<std::uint64_t>(file_info.size)});
        CountedAdvance advance(progress.advance());
        const ProgressFunction advanced = [&advance](std::uint64_t bytes) { advance(bytes); };
        // A read that started where the index said and went wrong (another
        // member there, a decoding error, members not found after it) is
        // done again over the whole archive, which puts it right or reports
        // the fault.
        const auto read_whole = [&](const std::vector<WantedMember>& members,
                                    const std::string& why) {
            extract_logger().warning("Reading all of %s: %s", archive_file, why);
            decoder.reset();
            decoder = open_tar_decoder(compression, archive_file);
            return extract_tar_members(*decoder, archive_file, dest_dir, members, advanced);
        };
        try {
            result = extract_tar_members(*decoder, archive_file, dest_dir, wanted, advanced, start);
        } catch (const MemberIndexError& error) {
            if (!start) throw;
            start.reset();
            result = read_whole(wanted, error.what());
        } catch (const ArchiveError& error) {
            if (!start) throw;
            start.reset();
            result = read_whole(wanted, error.what());
        }
        if (start && !result.missing.empty()) {
            std::vector<WantedMember> again;
            for (const std::string& name : result.missing)
                for (const WantedMember& member : wanted)
                    if (member.name == name) again.push_back(member);
            merge(result, read_whole(again, "files the member index placed were not found"));
        }
        // Members not written (or not whole) still count as done, so the
        // display ends at its total.
        advance.complete(static_cast<std::uint64_t>(size));
    }
    // Logged once the display is gone, so that records don't land on its line.
    log_member_errors(result);
    fail_if_bad(files_to_be_decompressed(to_extract, dest_dir, result.written_content));
    return to_extract.size();
}

std::optional<std::size_t> extract_7zip_archive(const std::filesystem::path& archive_file,
                                                const std::filesystem::path& dest_dir,
                                                const Manifest& manifest) {
    // Every file the archive holds must be listed, and none may be larger
    // than listed.
    ListedSizes listed;
    for (const auto& [path, file_info] : manifest.binaries)
        listed.emplace(path.str(), static_cast<std::uint64_t>(file_info.size));
    ExtractResult result;
    {
        qv::ProgressCtx progress("Decompressing...", total_size(manifest.binaries));
        CountedAdvance advance(progress.advance());
        result = extract_7z_archive(
            archive_file, dest_dir, [&advance](std::uint64_t bytes) { advance(bytes); }, listed);
    }
    log_member_errors(result);
    // A 7z archive that lacks a member, or holds a wrong one, must not end in
    // success: check what it wrote like after a tar extraction.
    fail_if_bad(files_to_be_decompressed(manifest.binaries, dest_dir, result.written_content));
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> extract_archive(const std::filesystem::path& archive_file,
                                           std::optional<ArchiveType> archive_type,
                                           const std::filesystem::path& dest_dir,
                                           const Manifest& manifest) {
    if (!archive_type) throw brix::ValueError("The manifest names no archive type");
    switch (*archive_type) {
        case ArchiveType::Lzma:
            return extract_tar_archive(TarCompression::Xz, archive_file, dest_dir, manifest);
        case ArchiveType::Zstd:
            return extract_tar_archive(TarCompression::Zstd, archive_file, dest_dir, manifest);
        case ArchiveType::SevenZip:
            return extract_7zip_archive(archive_file, dest_dir, manifest);
    }
    throw brix::ValueError("No extractor for this archive type");
}

void extract(const std::filesystem::path& dest_dir) {
    const std::filesystem::path bin_dir =
        brix::resources::get_resource_path(BIN_DIR_NAME) / TESSEL_BINARIES_SUBDIR_NAME;
    info("Extracting Tessel binaries to " + dest_dir.string() + "...");
    std::optional<std::size_t> extracted;
    {
        qv::EchoIndentScope indent;
        const std::filesystem::path manifest_file = bin_dir / "manifest.json";
        extract_logger().debug("Reading manifest file %s", manifest_file);
        const Manifest manifest = read_manifest_file(manifest_file);
        check_installable(manifest.binaries);
        const std::filesystem::path archive_file = bin_dir / manifest.archive_file;
        extract_logger().info("Extracting %s files from %s to %s", manifest.binaries.size(),
                              archive_file, dest_dir);
        extracted = extract_archive(archive_file, manifest.archive_type, dest_dir, manifest);
    }
    info(extracted == std::size_t{0} ? "Binaries already extracted."
                                     : "Binaries extracted successfully.");
}

void run_extract_command(const std::filesystem::path& dest_dir_as_typed) {
    echo_cmdline_call({"valdex", "extract", dest_dir_as_typed.lexically_normal().string()});
    qv::EchoIndentScope indent;
    extract(std::filesystem::absolute(dest_dir_as_typed));
}

}  // namespace valdex
