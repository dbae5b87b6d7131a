// The archive engine: takes members out of a tar archive compressed with xz
// or zstd (TarArchive: only those asked for, in one pass from front to back)
// or out of a 7z archive (extract_7z_archive: all of them), writing only regular files and
// directories below the destination, each file crash-safely (see brix/os/replacement_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brix/os/file.h"
#include "valdex/archive/archive_type.h"

namespace valdex {

using brix::os::FileIdentity;

// One file to take from the archive (or, for a 7z archive, that it may hold).
// The engine's results name it by its index in the caller's list.
struct WantedMember {
    std::string name;                         // "/"-separated path below the destination
    std::optional<brix::os::FileTime> mtime;  // time to give it; none keeps the archive's
    // The most bytes the file may have (the size its manifest lists): a
    // member whose header or data says more is refused, and no byte beyond
    // it is written. None: no bound.
    std::optional<std::uint64_t> max_size = std::nullopt;
    // The XXH64 (lower-case hex) its content must have (the hash its
    // manifest lists): a member whose bytes hash otherwise is refused and
    // never put in place. None: not checked.
    std::optional<std::string> xxh64 = std::nullopt;
};

// A member that was found but not written (refused, or its writing failed),
// with the reason why.
struct MemberFailure {
    std::string name;
    std::string reason;   // a whole message, naming the member or its place
    std::string summary;  // the reason in a few words: the system's own text for a write
                          // that failed, the same for every member it hit
};

// What a written member became: the XXH64 (hex) of the bytes written and
// the file they went to. A check of the file while it is still that file
// (same identity) would read back exactly those bytes.
struct WrittenContent {
    std::string xxh64;
    FileIdentity file;
};

// Written files by their index in the caller's list (see
// ExtractResult::written_content).
using WrittenContents = std::unordered_map<std::size_t, WrittenContent>;

struct ExtractResult {
    std::vector<std::string> written;  // names of the members written, in archive order
    // The written members that came in one piece, by the index of their file
    // in the caller's list (the wanted files, or a 7z archive's listed ones).
    WrittenContents written_content;
    std::vector<MemberFailure> failed;  // refused or failed members, in archive order
    // The indexes of the wanted files the archive does not hold, in request order.
    std::vector<std::size_t> missing;
    // The indexes of the wanted files whose member a tar archive holds but
    // that were refused for what it holds (not a regular file, larger than
    // listed, other content than listed), in archive order; their reasons
    // are in `failed`. A refused member of a 7z archive is only in `failed`.
    std::vector<std::size_t> refused;
    // Set when writing stopped early because the destination's file system
    // is full (its `summary` in `failed`): every further write there would
    // only fail the same way. The members not come to by then are neither
    // written nor in `missing`.
    std::optional<std::string> stopped;
};

// Called with the number of bytes just written; called often, so keep it
// cheap. The same type as a progress display's advance function
// (qv::AdvanceProgressFunction): byte counts cross as std::int64_t.
using ProgressFunction = std::function<void(std::int64_t bytes)>;

struct IndexedMember;
struct MemberIndex;
class ExtractCallback;

// A tar archive compressed with xz or zstd, open for taking members out. It
// opens the file once and reads everything through that one handle (the
// check of its first header, the member index's decoding start, the
// decoder), and owns its decoder.
class TarArchive {
  public:
    // Opens `file`, a tar archive compressed as `type` says (TarXz or
    // TarZstd). Throws ArchiveError naming the file when it can't be opened;
    // std::invalid_argument for SevenZip.
    TarArchive(ArchiveType type, std::filesystem::path file);
    ~TarArchive();
    TarArchive(const TarArchive&) = delete;
    TarArchive& operator=(const TarArchive&) = delete;

    // Reads the archive's first header, so that an archive that can't be
    // read fails even when nothing is to be taken from it. Cheap: only the
    // beginning of the file is decoded, on this thread, by libarchive's own
    // decoder. Throws ArchiveError naming the file.
    void check() const;

    // Starts decoding from the start of the archive now, so that it goes on
    // while the caller still works out what to take. A decoder already
    // started is dropped.
    void start_decoding();
    // The same from the block or frame that holds `first`, a member of the
    // archive's member `index` (see decoding_start.h). Throws
    // MemberIndexError when the index does not fit the archive; decoding
    // then has not started.
    void start_decoding_at(const MemberIndex& index, const IndexedMember& first);

    // Takes the `wanted` members (names as normalize_member_name gives
    // them) into `dest_dir` in one pass from where decoding was started (the
    // archive's start when it wasn't), stopping as soon as all of them are
    // taken; decoding is used up then, and a further call reads from the
    // archive's start again. Members the archive does not hold are listed in
    // `missing`; refused ones, and ones whose writing failed (a directory
    // that can't be written), in `failed` (and the refused ones also in
    // `refused`): one failed member does not stop the others. A full disk
    // does: no member is taken after it (see ExtractResult::stopped).
    // A member whose content does not hash to its wanted `xxh64` is refused
    // and never put in place. Files are written under the wanted names,
    // byte for byte, never normalised: a name that libarchive hands over
    // composed is matched to the wanted name it stands for (see
    // ListedNames). When decoding started within the archive, the first
    // header read must be the member the index named (name and size):
    // otherwise MemberIndexError is thrown before anything is written.
    // Throws: DestinationError (a user error) when the destination itself
    // cannot be created; brix::UserError for a wanted name that could lead
    // outside `dest_dir` (before anything is written); ArchiveError when the
    // archive cannot be read; brix::UserBreak on Ctrl+C. Temporary files are
    // removed whichever way it ends.
    ExtractResult extract(const std::filesystem::path& dest_dir,
                          const std::vector<WantedMember>& wanted,
                          const ProgressFunction& progress = {});

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Unpacks every regular file and directory of the 7z `archive` into
// `dest_dir`, giving each file the archive's modification time; other
// members (links, devices), unsafe names and members whose writing failed
// are listed in `failed`. With `listed` (names as normalize_member_name
// gives them), each file is written under the listed name it stands for
// (see ListedNames), with the listed time when there is one; a file it does
// not list, or that could stand for several listed names, is refused too,
// one larger than its listed size is refused without writing a byte beyond
// that size, and one whose content is not the listed one (its hash) is
// never put in place. A full disk stops it as it stops TarArchive::extract.
// What it does as it goes is reported to `callback` when there is one (see
// sevenzip_callback.h). Errors as for TarArchive::extract.
ExtractResult extract_7z_archive(
    const std::filesystem::path& archive, const std::filesystem::path& dest_dir,
    ExtractCallback* callback = nullptr,
    const std::optional<std::vector<WantedMember>>& listed = std::nullopt);

}  // namespace valdex
