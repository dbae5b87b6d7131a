// The fingerprint of one installed file, and how to take it from a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "brix/digest/file_time.h"
#include "brix/value/value.h"
#include "valdex/manifest/content_hash.h"

namespace valdex {

// The algorithm of every hash in a manifest.
inline constexpr std::string_view HASH_ALGORITHM = "xxh64";

struct FileInfo {
    // Size in bytes.
    std::int64_t size = 0;
    // XXH64 of the content, written as 16 lower-case hex digits.
    ContentHash hash;
    // Modification time with the UTC offset of the recording machine's zone.
    brix::DateTime mtime;

    bool operator==(const FileInfo&) const = default;
};

// Takes fingerprints of files, with times in the local zone read when it is made.
class GetFileInfo {
  public:
    GetFileInfo() = default;
    // The fingerprint of `filename`: its modification time in the local zone
    // with the offset of that instant, its size and its hash. Throws
    // std::filesystem::filesystem_error when the file can't be read.
    FileInfo operator()(const std::filesystem::path& filename) const;

  private:
    brix::filetools::LocalTimeZone zone_;
};

}  // namespace valdex
