/*
 * Maps archive types to and from their manifest names, keeps manifests alive until the program
 * ends, and reads and writes the binaries manifest through the shared record-file helpers.
 */
#include "valdex/manifest/manifest.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "valdex/manifest/manifest_file.h"

namespace valdex {

std::string_view archive_type_name(ArchiveType type) {
    switch (type) {
        case ArchiveType::SevenZip:
            return "7zip";
        case ArchiveType::TarZstd:
            return "zstd";
        case ArchiveType::TarXz:
            break;
    }
    // TarXz is written as "lzma", and so is any value outside the listed cases.
    return "lzma";
}

// Looks up a name by comparing it with archive_type_name of each type. An unknown name, or one in
// a different letter case, gives nullopt.
std::optional<ArchiveType> archive_type_named(std::string_view name) {
    for (const ArchiveType type : {ArchiveType::TarXz, ArchiveType::TarZstd, ArchiveType::SevenZip})
        if (archive_type_name(type) == name) return type;
    return std::nullopt;
}

const Manifest& keep_until_exit(Manifest manifest) {
    static std::mutex mutex;
    // The vector is allocated and never deleted, so the references returned stay valid even while
    // static objects are being destroyed. The mutex serialises calls from several threads. Each
    // call stores a new copy, so keeping the same manifest twice takes its memory twice.
    static auto* const kept = new std::vector<std::unique_ptr<const Manifest>>;
    const std::lock_guard lock(mutex);
    kept->push_back(std::make_unique<const Manifest>(std::move(manifest)));
    return *kept->back();
}

Manifest read_manifest_file(const std::filesystem::path& manifest_file) {
    return detail::read_record_file<Manifest>(manifest_file);
}

void write_manifest_file(const std::filesystem::path& manifest_file, const Manifest& manifest) {
    detail::write_record_file(manifest_file, manifest);
}

}  // namespace valdex
