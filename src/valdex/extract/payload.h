// The payload the program carries: the manifest and the archive in the
// binaries subfolder of its resources, wherever those are (beside the
// program, or bundled into it). From a bundle only what a command needs is
// taken: the manifest is read straight from the program file, and only the
// archive and its member index are unpacked, when the archive is needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "valdex/manifest/manifest.h"

namespace valdex {

// Where the manifest's bytes are, for comparing them with what was written
// from it (see records_manifest): its file, or the text a bundle holds.
struct ManifestBytes {
    std::optional<std::filesystem::path> file;
    std::string text;  // when there is no file

    // How many there are. Throws brix::os::OsError when the file can't be looked at.
    std::uint64_t size() const;
};

// The manifest. Fails as read_manifest_file does (a manifest that is
// missing or not one is no user error); a bundle whose manifest is damaged
// is a brix::bundle::BundleError. `bytes`, when given, is told where its
// bytes are.
Manifest read_carried_manifest(ManifestBytes* bytes = nullptr);

// The archive that `manifest` names, as a file, with its member index
// beside it when the payload has one. Throws brix::bundle::BundleError when
// a bundle's archive is damaged, brix::UserError when it cannot be unpacked.
std::filesystem::path carried_archive(const Manifest& manifest);

}  // namespace valdex
