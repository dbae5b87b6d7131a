#include "valdex/extract/payload.h"

#include <string>

#include "brix/bundle/bundle.h"
#include "brix/errors/error.h"
#include "brix/os/file.h"
#include "brix/os/utf8_path.h"
#include "brix/resources/resource_path.h"
#include "valdex/archive/member_index.h"
#include "valdex/extract/extract.h"
#include "valdex/extract/report.h"
#include "valdex/manifest/json_io.h"

namespace valdex {

namespace {
// The resource `file` of the binaries subfolder, as a resource name.
std::string binaries_resource(const std::string& file) {
    return std::string(TESSEL_BINARIES_SUBDIR_NAME) + "/" + file;
}
}  // namespace

std::uint64_t ManifestBytes::size() const {
    return file ? brix::os::file_status(*file).size : text.size();
}

Manifest read_carried_manifest(ManifestBytes* bytes) {
    const std::string name = binaries_resource("manifest.json");
    if (!brix::bundle::running_bundle()) {
        const std::filesystem::path file = brix::resources::resource_file(BIN_DIR_NAME, name);
        extract_logger().debug("Reading manifest file %s", file);
        if (bytes) bytes->file = file;
        return read_manifest_file(file);
    }
    extract_logger().debug("Reading manifest %s from the program file", name);
    // Damage is found while reading and is a user error of its own; only
    // what the bytes say is the manifest's to judge.
    std::string text = brix::resources::read_resource(BIN_DIR_NAME, name);
    try {
        Manifest manifest = from_json<Manifest>(text);
        if (bytes) bytes->text = std::move(text);
        return manifest;
    } catch (...) {
        throw brix::ValueError("Cannot read manifest file " + brix::quote_text(name),
                               std::current_exception());
    }
}

std::filesystem::path carried_archive(const Manifest& manifest) {
    const std::string archive = binaries_resource(manifest.archive_file.str());
    brix::resources::resource_file(
        BIN_DIR_NAME, brix::os::path_utf8(member_index_path(brix::os::utf8_path(archive))));
    return brix::resources::resource_file(BIN_DIR_NAME, archive);
}

}  // namespace valdex
