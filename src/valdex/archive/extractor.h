// The archive engine: takes members out of an xz-compressed tar archive (only
// those asked for, in one pass from front to back) or out of a 7z archive
// (all of them), writing only regular files and directories below the
// destination, each file crash-safely (see brix/os/replacement_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brix/os/file.h"

namespace valdex {

using brix::os::FileIdentity;

// One file to take from the archive.
struct WantedMember {
    std::string name;                         // "/"-separated path below the destination
    std::optional<brix::os::FileTime> mtime;  // time to give it; none keeps the archive's
};

// A member that was found but not written, with the reason why.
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

// Takes the `wanted` members (names as normalize_member_name gives them)
// out of the tar.xz `archive` into `dest_dir`, reading the archive once and
// stopping as soon as all of them are taken. Members the archive does not
// hold are listed in `missing`, refused ones in `failed`.
// Throws: DestinationError (a user error) when the destination cannot be
// created or written; brix::UserError for a wanted name that could lead
// outside `dest_dir` (before anything is written); ArchiveError when the
// archive cannot be read; brix::UserBreak on Ctrl+C. Temporary files are
// removed whichever way it ends.
ExtractResult extract_tar_xz_members(const std::filesystem::path& archive,
                                     const std::filesystem::path& dest_dir,
                                     const std::vector<WantedMember>& wanted,
                                     const ProgressFunction& progress = {});

class XzDecoder;

// As above, reading the archive through `decoder`, already started on it, so
// that decoding can go on while the caller still works out what to take;
// `archive` names it in messages.
ExtractResult extract_tar_xz_members(XzDecoder& decoder, const std::filesystem::path& archive,
                                     const std::filesystem::path& dest_dir,
                                     const std::vector<WantedMember>& wanted,
                                     const ProgressFunction& progress = {});

// Unpacks every regular file and directory of the 7z `archive` into
// `dest_dir`, giving each file the archive's modification time; other
// members (links, devices) and unsafe names are listed in `failed`. Errors
// as for extract_tar_xz_members.
ExtractResult extract_7z_archive(const std::filesystem::path& archive,
                                 const std::filesystem::path& dest_dir,
                                 const ProgressFunction& progress = {});

}  // namespace valdex
