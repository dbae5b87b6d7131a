// Paths and UTF-8 text. Names inside the program (archive members, manifest
// paths) are UTF-8; a path made from them must not go through the system's
// narrow character set, which on Windows is not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brix::os {

// The path whose text is the UTF-8 `text`.
std::filesystem::path utf8_path(std::string_view text);

// The text of `path` in UTF-8.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace brix::os
