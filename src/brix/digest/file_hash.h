// The digest of a file's content as hexadecimal text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brix/os/file.h"

namespace brix::filetools {

// The hexadecimal `algorithm` digest (see brix::digest::new_hash) of
// `data`, when given, followed by the content of `filename`. Throws
// std::filesystem::filesystem_error when the file can't be read.
std::string file_hash(const std::filesystem::path& filename, std::string_view algorithm = "xxh64",
                      std::optional<std::string_view> data = std::nullopt,
                      bool usedforsecurity = false);
// The "xxh64" digest of the rest of the open `file`. Throws OsError when it can't be read.
std::string file_hash(os::File& file);

}  // namespace brix::filetools
