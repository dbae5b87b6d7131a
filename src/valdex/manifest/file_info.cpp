/*
 * Takes a file's fingerprint: its modification time in the zone that GetFileInfo holds, its size
 * in bytes and its content hash.
 */
#include "valdex/manifest/file_info.h"

#include "brix/digest/file_hash.h"

namespace valdex {

FileInfo GetFileInfo::operator()(const std::filesystem::path& filename) const {
    FileInfo info;
    info.mtime = zone_.to_local(brix::filetools::get_file_utc_mtime(filename));
    info.size = static_cast<std::int64_t>(std::filesystem::file_size(filename));
    info.hash = brix::filetools::file_hash(filename, HASH_ALGORITHM);
    return info;
}

}  // namespace valdex
