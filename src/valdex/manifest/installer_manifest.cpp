/*
 * Reads and writes installer manifests by passing the installer::Manifest type to the record-file
 * helpers that the binaries manifest also uses.
 */
#include "valdex/manifest/installer_manifest.h"

#include "valdex/manifest/manifest_file.h"

namespace valdex::installer {

Manifest read_manifest_file(const std::filesystem::path& manifest_file) {
    return detail::read_record_file<Manifest>(manifest_file);
}

void write_manifest_file(const std::filesystem::path& manifest_file, const Manifest& manifest) {
    detail::write_record_file(manifest_file, manifest);
}

}  // namespace valdex::installer
