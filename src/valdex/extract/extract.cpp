#include "valdex/extract/extract.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brix/digest/file_time.h"
#include "brix/errors/user_error.h"
#include "brix/text/printable.h"
#include "qv/echo_indent.h"
#include "qv/progress.h"
#include "valdex/archive/archive_error.h"
#include "valdex/archive/extractor.h"
#include "valdex/archive/member_index.h"
#include "valdex/archive/member_name.h"
#include "valdex/archive/sevenzip_callback.h"
#include "valdex/extract/file_check.h"
#include "valdex/extract/installation.h"
#include "valdex/extract/payload.h"
#include "valdex/extract/report.h"

namespace valdex {

namespace {

std::int64_t total_size(const FileInfos& infos) {
    std::int64_t size = 0;
    for (const auto& [path, file_info] : infos) size += file_info.size;
    return size;
}

// Why each of the files `bad` is not right, as far as `result`, the
// engine's answer to `wanted`, tells: the reason its writing failed for,
// else what became of it.
std::vector<std::string> reasons_for(const FileInfos& bad, const ExtractResult& result,
                                     const std::vector<WantedMember>& wanted) {
    std::unordered_map<std::string_view, std::string_view> failed;
    for (const MemberFailure& failure : result.failed) failed[failure.name] = failure.summary;
    std::unordered_set<std::string_view> missing,
        written(result.written.begin(), result.written.end());
    for (const std::size_t index : result.missing) missing.insert(wanted[index].name);
    std::vector<std::string> reasons;
    for (const auto& [path, file_info] : bad) {
        const std::string name = path.str();
        if (const auto found = failed.find(name); found != failed.end())
            reasons.emplace_back(found->second);
        else if (written.contains(name) && !missing.contains(name))
            reasons.emplace_back("changed after it was written");
        else if (result.stopped && !missing.contains(name))
            reasons.push_back(*result.stopped);  // not come to
        else
            reasons.emplace_back("not found in the archive");
    }
    return reasons;
}

// Raises the report of the files that are still wrong, after logging it:
// the files, then how many each reason hit.
void fail_if_bad(const FileInfos& bad, const std::vector<std::string>& reasons) {
    if (bad.empty()) return;
    std::vector<std::string> paths;
    for (const auto& [path, file_info] : bad) paths.push_back(path.str());
    const std::string message = report_with_reasons("Failed to decompress:", paths, ":", reasons);
    extract_logger().error(message);
    throw brix::UserError(message);
}

// Names come from the archive and the manifest: control characters in them
// are shown escaped, never sent to the terminal or the log as they are.
// `wanted`: the files the engine was asked for.
void log_member_errors(const ExtractResult& result, const std::vector<WantedMember>& wanted) {
    using brix::text::printable;
    for (const auto& failure : result.failed)
        extract_logger().error("Error extracting %s: %s", printable(failure.name),
                               printable(failure.reason));
    for (const std::size_t index : result.missing)
        extract_logger().error("Error extracting %s: %s", printable(wanted[index].name),
                               "not found in the archive");
    if (result.stopped)
        extract_logger().error("Stopped writing: %s; the files not come to are not written",
                               printable(*result.stopped));
}

// What the engine is asked for: the files of `files`, in their order, so
// that the engine's results name them by their index there, each bounded by
// its listed size, never put in place with other content than its listed
// hash, and with its listed time when `with_times`.
std::vector<WantedMember> wanted_members(const FileInfos& files, bool with_times) {
    std::vector<WantedMember> wanted;
    wanted.reserve(files.size());
    const brix::filetools::LocalTimeZone zone;  // for times recorded without an offset
    for (const auto& [path, file_info] : files)
        wanted.push_back({path.str(),
                          with_times
                              ? std::optional(brix::filetools::to_file_time(file_info.mtime, zone))
                              : std::nullopt,
                          static_cast<std::uint64_t>(file_info.size), file_info.hash});
    return wanted;
}

static_assert(std::is_same_v<ProgressFunction, qv::AdvanceProgressFunction>,
              "the engine advances a progress display directly");

// A progress display's advance function that also counts what it was given,
// so that the display can be completed when members were not written whole.
class CountedAdvance {
  public:
    explicit CountedAdvance(const qv::AdvanceProgressFunction& advance) : advance_(advance) {}
    void operator()(std::int64_t bytes) {
        done_ += bytes;
        advance_(bytes);
    }
    // Advances the display to `total`.
    void complete(std::int64_t total) {
        if (total > done_) (*this)(total - done_);
    }

  private:
    const qv::AdvanceProgressFunction& advance_;
    std::int64_t done_ = 0;
};

// Starts decoding `archive` for a run whose first needed file is `first`:
// when the member index places it beyond the start of the archive, at the
// block or frame that holds it; otherwise at the start. Returns whether it
// started within the archive.
bool start_decoding_for(TarArchive& archive, const std::filesystem::path& archive_file,
                        const brix::RelPath& first, const FileInfo& info) {
    const auto name = normalize_member_name(first.str());
    try {
        const MemberIndex index = read_member_index(member_index_path(archive_file));
        for (const IndexedMember& member : index.members) {
            if (!name || normalize_member_name(member.name) != name) continue;
            if (member.header_offset == 0 || member.size != static_cast<std::uint64_t>(info.size))
                break;  // nothing to skip, or an index of other files
            archive.start_decoding_at(index, member);
            extract_logger().debug("Decoding %s from %s on, as its member index says", archive_file,
                                   brix::text::printable(*name));
            return true;
        }
    } catch (const MemberIndexError& error) {
        extract_logger().debug("Not using the member index of %s: %s", archive_file, error.what());
    }
    archive.start_decoding();
    return false;
}

// The files of `result` that a read from the start may still get right: the
// ones missing, and the ones refused for what was read (a read that started
// where the index said may have met a forged header), in request order.
std::vector<std::size_t> worth_reading_again(const ExtractResult& result) {
    std::vector<std::size_t> again = result.missing;
    again.insert(again.end(), result.refused.begin(), result.refused.end());
    std::sort(again.begin(), again.end());
    return again;
}

// Adds what `more` did to `result`, when `more` looked for the files `asked`
// of `wanted` again (its file `j` is the file `asked[j]`): what it found
// replaces what the first read found of them.
void merge(ExtractResult& result, ExtractResult&& more, const std::vector<std::size_t>& asked,
           const std::vector<WantedMember>& wanted) {
    std::unordered_set<std::string_view> again;
    for (const std::size_t index : asked) again.insert(wanted[index].name);
    std::erase_if(result.failed, [&](const MemberFailure& f) { return again.contains(f.name); });
    result.written.insert(result.written.end(), more.written.begin(), more.written.end());
    for (auto& [j, content] : more.written_content) result.written_content[asked[j]] = content;
    result.failed.insert(result.failed.end(), more.failed.begin(), more.failed.end());
    result.missing.clear();
    for (const std::size_t j : more.missing) result.missing.push_back(asked[j]);
    result.refused.clear();
    for (const std::size_t j : more.refused) result.refused.push_back(asked[j]);
}

// Installs from the tar `archive_file`: the number of files it had to write.
std::size_t install_from_tar(ArchiveType type, const std::filesystem::path& archive_file,
                             const std::filesystem::path& dest_dir, const Manifest& manifest,
                             const ManifestBytes* manifest_bytes) {
    // The archive must be readable even when there is nothing to take from
    // it: a broken archive is a broken installer, whatever the destination holds.
    TarArchive archive(type, archive_file);
    archive.check();
    Installation installation(dest_dir, manifest, manifest_bytes);
    // Decoding starts as soon as the first file needed (in archive order) is
    // known, and goes on while the others are checked; with the member
    // index, read only then, at the block or frame that holds that file.
    // Not when the run may yet be refused for want of room: then nothing is
    // decoded before the check is done and the room is known to suffice.
    bool started = false;
    bool from_index = false;
    const auto start = [&](const brix::RelPath& first) {
        from_index =
            start_decoding_for(archive, archive_file, first, *manifest.binaries.find(first));
        started = true;
    };
    const FileInfos to_extract = files_to_be_decompressed(
        manifest.binaries, dest_dir, {},
        installation.may_decode_early() ? std::function<void(const brix::RelPath&)>(start)
                                        : nullptr);
    installation.prepare(to_extract);
    if (to_extract.empty()) {
        installation.finish();
        return 0;
    }
    if (!started) start(to_extract.begin()->first);

    const std::int64_t size = total_size(to_extract);
    info(std::to_string(to_extract.size()) + " files (" + std::to_string(size) +
         " bytes) to be decompressed.");
    extract_logger().info("Decompressing %s", archive_file);
    const std::vector<WantedMember> wanted = wanted_members(to_extract, true);
    ExtractResult result;
    {
        qv::ProgressCtx progress("Decompressing...", size, {.transient = false});
        CountedAdvance advance(progress.advance());
        const ProgressFunction advanced = std::ref(advance);
        // A read that started where the index said and went wrong (another
        // member there, a decoding error, members not found after it or
        // refused, such as a forged header's bytes that are not the listed
        // content) is done again over the whole archive, which puts it right
        // or reports the fault.
        const auto read_whole = [&](const std::vector<WantedMember>& members,
                                    const std::string& why) {
            extract_logger().warning("Reading all of %s: %s", archive_file, why);
            return archive.extract(dest_dir, members, advanced);
        };
        try {
            result = archive.extract(dest_dir, wanted, advanced);
        } catch (const MemberIndexError& error) {
            if (!from_index) throw;
            from_index = false;
            result = read_whole(wanted, error.what());
        } catch (const ArchiveError& error) {
            if (!from_index) throw;
            from_index = false;
            result = read_whole(wanted, error.what());
        }
        // After a full disk, reading again could only fail again.
        const std::vector<std::size_t> again = from_index && !result.stopped
                                                   ? worth_reading_again(result)
                                                   : std::vector<std::size_t>{};
        if (!again.empty()) {
            std::vector<WantedMember> members;
            for (const std::size_t index : again) members.push_back(wanted[index]);
            merge(result,
                  read_whole(members,
                             "files the member index placed were not found or not as listed"),
                  again, wanted);
        }
        // Members not written (or not whole) still count as done, so the
        // display ends at its total.
        advance.complete(size);
    }
    // Logged once the display is gone, so that records don't land on its line.
    log_member_errors(result, wanted);
    const FileInfos bad = files_to_be_decompressed(to_extract, dest_dir, result.written_content);
    installation.finish(bad);
    fail_if_bad(bad, reasons_for(bad, result, wanted));
    return to_extract.size();
}

// Installs from the 7z `archive_file`, which is always unpacked whole.
void install_from_7z(const std::filesystem::path& archive_file,
                     const std::filesystem::path& dest_dir, const Manifest& manifest,
                     const ManifestBytes* manifest_bytes) {
    // Every file the archive holds must be listed, and none may be larger
    // than listed; files keep the archive's times.
    const std::vector<WantedMember> listed = wanted_members(manifest.binaries, false);
    Installation installation(dest_dir, manifest, manifest_bytes);
    installation.prepare(manifest.binaries);
    ExtractResult result;
    {
        qv::ProgressCtx progress("Decompressing...", total_size(manifest.binaries));
        UpdateProgressCallback advance_per_member(progress.advance());
        result = extract_7z_archive(archive_file, dest_dir, &advance_per_member, listed);
    }
    log_member_errors(result, listed);
    // A 7z archive that lacks a member, or holds a wrong one, must not end in
    // success: check what it wrote like after a tar extraction.
    const FileInfos bad =
        files_to_be_decompressed(manifest.binaries, dest_dir, result.written_content);
    installation.finish(bad);
    fail_if_bad(bad, reasons_for(bad, result, listed));
}

}  // namespace

bool extract_archive(const std::filesystem::path& archive_file,
                     const std::filesystem::path& dest_dir, const Manifest& manifest,
                     const ManifestBytes* manifest_bytes) {
    if (!manifest.archive_type) throw brix::ValueError("The manifest names no archive type");
    switch (*manifest.archive_type) {
        case ArchiveType::TarXz:
        case ArchiveType::TarZstd:
            return install_from_tar(*manifest.archive_type, archive_file, dest_dir, manifest,
                                    manifest_bytes) > 0;
        case ArchiveType::SevenZip:
            install_from_7z(archive_file, dest_dir, manifest, manifest_bytes);
            return true;
    }
    throw brix::ValueError("No extractor for this archive type");
}

void extract(const std::filesystem::path& dest_dir) {
    info("Extracting Tessel binaries to " + dest_dir.string() + "...");
    bool extracted = false;
    {
        qv::EchoIndentScope indent;
        ManifestBytes bytes;
        const Manifest& manifest = keep_until_exit(read_carried_manifest(&bytes));
        check_installable(manifest.binaries, dest_dir);
        const std::filesystem::path archive_file = carried_archive(manifest);
        extract_logger().info("Extracting %s files from %s to %s", manifest.binaries.size(),
                              archive_file, dest_dir);
        extracted = extract_archive(archive_file, dest_dir, manifest, &bytes);
    }
    info(extracted ? "Binaries extracted successfully." : "Binaries already extracted.");
}

void run_extract_command(const std::filesystem::path& dest_dir_as_typed) {
    run_on_dest_dir({"extract"}, dest_dir_as_typed,
                    [](const auto& dest_dir) { extract(dest_dir); });
}

}  // namespace valdex
