// The installer's manifest: the files installed for a parent application.
// Same file conventions as the binaries manifest.
#pragma once

#include <filesystem>
#include <string>

#include "valdex/manifest/app_version.h"
#include "valdex/manifest/file_infos.h"

namespace valdex::installer {

struct Manifest {
    // The application the installed files belong to.
    std::string parent_app;
    AppVersion app_version;
    FileInfos binaries;

    bool operator==(const Manifest&) const = default;
};

// The manifest in `manifest_file`; fails like valdex::read_manifest_file.
Manifest read_manifest_file(const std::filesystem::path& manifest_file);

// Makes `to_json(manifest)` the whole content of `manifest_file`.
void write_manifest_file(const std::filesystem::path& manifest_file, const Manifest& manifest);

}  // namespace valdex::installer
