// The archive engine: takes members out of a tar archive compressed with xz
// or zstd (only those asked for, in one pass from front to back) or out of a 7z archive
// (all of them), writing only regular files and directories below the
// destination, each file crash-safely (see brix/os/replacement_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brix/os/file.h"
#include "valdex/archive/archive_input.h"

namespace valdex {

using brix::os::FileIdentity;

// One file to take from the archive.
struct WantedMember {
    std::string name;                         // "/"-separated path below the destination
    std::optional<brix::os::FileTime> mtime;  // time to give it; none keeps the archive's
    // The most bytes the file may have (the size its manifest lists): a
    // member whose header or data says more is refused, and no byte beyond
    // it is written. None: no bound.
    std::optional<std::uint64_t> max_size = std::nullopt;
};

// The files an archive may hold, by name (as normalize_member_name gives
// it), with the most bytes each may have.
using ListedSizes = std::unordered_map<std::string, std::uint64_t>;

// A member that was found but not written (refused, or its writing failed),
// with the reason why.
struct MemberFailure {
    std::string name;
    std::string reason;
};

// What a written member became: the XXH64 (hex) of the bytes written and
// the file they went to. A check of the file while it is still that file
// (same identity) would read back exactly those bytes.
struct WrittenContent {
    std::string xxh64;
    FileIdentity file;
};

// Written members by name (see ExtractResult::written_content).
using WrittenContents = std::unordered_map<std::string, WrittenContent>;

struct ExtractResult {
    std::vector<std::string> written;  // members written, in archive order
    // By member name, the written members that came in one piece.
    WrittenContents written_content;
    std::vector<MemberFailure> failed;  // refused or failed members, in archive order
    std::vector<std::string> missing;   // wanted names the archive does not hold, in request order
};

// Called with the number of bytes just written; called often, so keep it cheap.
using ProgressFunction = std::function<void(std::uint64_t bytes)>;

// How a tar archive is compressed.
enum class TarCompression { Xz, Zstd };

class ArchiveDecoder;

// The decoder of a tar archive compressed with `compression`, started on
// `archive` (on `pieces` of it when given: see decoding_start.h). Throws ArchiveError when it
// cannot be opened.
std::unique_ptr<ArchiveDecoder> open_tar_decoder(TarCompression compression,
                                                 const std::filesystem::path& archive,
                                                 std::vector<InputPiece> pieces = {});

// Takes the `wanted` members (names as normalize_member_name gives them)
// out of the tar `archive` compressed with `compression` into `dest_dir`, reading the archive once
// and stopping as soon as all of them are taken. Members the archive does not hold are listed in
// `missing`; refused ones, and ones whose writing failed (a directory that can't be written, a full
// disk), in `failed`: one failed member does not stop the others. Files are written under the
// wanted names, byte for byte, never normalised: a name that libarchive hands over composed is
// matched to the wanted name it stands for (see ListedNames). Throws: DestinationError (a user
// error) when the destination itself cannot be created; brix::UserError for a wanted name that
// could lead outside `dest_dir` (before anything is written); ArchiveError when the archive cannot
// be read; brix::UserBreak on Ctrl+C. Temporary files are removed whichever way it ends.
ExtractResult extract_tar_members(TarCompression compression, const std::filesystem::path& archive,
                                  const std::filesystem::path& dest_dir,
                                  const std::vector<WantedMember>& wanted,
                                  const ProgressFunction& progress = {});

// Where a decoder started within a tar archive (see decoding_start.h) leads:
// its first `skip` bytes come before the header of the member `name` (as
// normalize_member_name gives it), `size` bytes long.
struct TarStart {
    std::uint64_t skip = 0;
    std::string name;
    std::uint64_t size = 0;
};

// As above, reading the archive through `decoder`, already started on it, so
// that decoding can go on while the caller still works out what to take;
// `archive` names it in messages. With `start`, the decoder starts within
// the archive, and the first header it leads to must be that member's:
// otherwise MemberIndexError is thrown before anything is written.
ExtractResult extract_tar_members(ArchiveDecoder& decoder, const std::filesystem::path& archive,
                                  const std::filesystem::path& dest_dir,
                                  const std::vector<WantedMember>& wanted,
                                  const ProgressFunction& progress = {},
                                  const std::optional<TarStart>& start = std::nullopt);

// Unpacks every regular file and directory of the 7z `archive` into
// `dest_dir`, giving each file the archive's modification time; other
// members (links, devices), unsafe names and members whose writing failed
// are listed in `failed`. With `listed`, each file is written under the
// listed name it stands for (see ListedNames); a file it does not list, or
// that could stand for several listed names, is refused too, and one larger
// than its listed size is refused without writing a byte beyond that size.
// Errors as for extract_tar_members.
ExtractResult extract_7z_archive(const std::filesystem::path& archive,
                                 const std::filesystem::path& dest_dir,
                                 const ProgressFunction& progress = {},
                                 const std::optional<ListedSizes>& listed = std::nullopt);

// Reads the first header of the tar `archive` compressed with `compression`:
// an archive that can't be read fails even when nothing is to be taken from
// it. Cheap: only the beginning of the file is decoded. Throws ArchiveError
// naming it.
void check_tar_archive(TarCompression compression, const std::filesystem::path& archive);

}  // namespace valdex
