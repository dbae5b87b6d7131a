// Installing the binaries the program carries (an archive plus its manifest
// in the resource directory) into a destination directory, incrementally and
// verified.
#pragma once

#include <filesystem>

#include "valdex/extract/payload.h"
#include "valdex/manifest/manifest.h"

namespace valdex {

// Name of the resource directory beside the program file.
inline constexpr const char* BIN_DIR_NAME = ".valdex";
// Its subdirectory holding the manifest and the archive.
inline constexpr const char* TESSEL_BINARIES_SUBDIR_NAME = "_velnor";

// Installs the binaries into `dest_dir` (absolute): files present with the
// recorded size and hash stay, the others are taken from the archive with
// their recorded times, and the result is verified. Every step is echoed and
// logged. Throws brix::UserError for an unsafe manifest path, a destination
// that can't be written and files still wrong after extraction; anything
// else (a missing or malformed manifest or archive) passes on unchanged.
void extract(const std::filesystem::path& dest_dir);

// Installs the files of `manifest` from `archive_file`, of the manifest's
// archive type, into `dest_dir`: whether anything had to be extracted (a
// tar archive is read only for the files that are not in place already; a
// 7z archive is always unpacked whole), keeping the record of what is
// installed there (see Installation; `manifest_bytes`: where the
// manifest's bytes are). Throws brix::ValueError for a manifest that names
// no archive type.
bool extract_archive(const std::filesystem::path& archive_file,
                     const std::filesystem::path& dest_dir, const Manifest& manifest,
                     const ManifestBytes* manifest_bytes = nullptr);

// The `extract DEST_DIR` command: echoes its command line (DEST_DIR as typed)
// and runs `extract` one echo level deeper with DEST_DIR made absolute
// against the working directory (links and ".." kept).
void run_extract_command(const std::filesystem::path& dest_dir_as_typed);

}  // namespace valdex
