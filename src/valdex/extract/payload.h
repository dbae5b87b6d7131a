// The payload the program carries: the manifest and the archive in the
// binaries subfolder of its resources, wherever those are (beside the
// program, or bundled into it). From a bundle only what a command needs is
// taken: the manifest is read straight from the program file, and only the
// archive and its member index are unpacked, when the archive is needed.
#pragma once

#include <filesystem>

#include "valdex/manifest/manifest.h"

namespace valdex {

// The manifest. Fails as read_manifest_file does (a manifest that is
// missing or not one is no user error); a bundle whose manifest is damaged
// is a brix::bundle::BundleError.
Manifest read_carried_manifest();

// The archive that `manifest` names, as a file, with its member index
// beside it when the payload has one. Throws brix::bundle::BundleError when
// a bundle's archive is damaged, brix::UserError when it cannot be unpacked.
std::filesystem::path carried_archive(const Manifest& manifest);

}  // namespace valdex
