// The manifest of the binaries the program installs: what each file must be,
// and where the archive that holds them is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brix/resources/rel_path.h"
#include "valdex/archive/archive_type.h"
#include "valdex/manifest/app_version.h"
#include "valdex/manifest/file_infos.h"

namespace valdex {

// "lzma" (TarXz), "zstd" (TarZstd) or "7zip" (SevenZip), as the manifest file
// and the packer's command line write them.
std::string_view archive_type_name(ArchiveType type);
// The type `name` stands for (see archive_type_name), or none.
std::optional<ArchiveType> archive_type_named(std::string_view name);

struct Manifest {
    std::string app_name;
    AppVersion app_version;
    // The archive, relative to the directory that holds the manifest.
    brix::RelPath archive_file;
    // Absent (null in the file) when no archive kind is named.
    std::optional<ArchiveType> archive_type;
    // Every file to install, keyed by its path below the destination.
    FileInfos binaries;

    bool operator==(const Manifest&) const = default;
};

// The manifest in `manifest_file`. Throws brix::ValueError naming the file,
// with the failure as its cause: the file can't be read, is not JSON, lacks
// a key or has one no record has, or holds a value of the wrong kind.
Manifest read_manifest_file(const std::filesystem::path& manifest_file);

// `manifest`, kept to the end of the process and never destroyed. A command
// keeps the manifest it reads to the end of its run anyway; this way the
// system takes its memory back at exit in one piece instead of the program
// freeing a million entries one by one just before. (It stays reachable, so
// leak checkers do not count it.)
const Manifest& keep_until_exit(Manifest manifest);

// Makes `to_json(manifest)` the whole content of `manifest_file`. Throws
// std::filesystem::filesystem_error naming the file when it can't be written.
void write_manifest_file(const std::filesystem::path& manifest_file, const Manifest& manifest);

}  // namespace valdex
