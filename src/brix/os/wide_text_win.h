// Windows only: UTF-16 text and paths for the wide system calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brix::os {

// UTF-8 to UTF-16; throws OsError for text that is not valid UTF-8.
std::wstring to_wide(std::string_view utf8);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string to_utf8(std::wstring_view wide);

// `path` in the form that passes the 260-character limit: absolute, with
// backslashes and the "\\?\" prefix ("\\?\UNC\server\share\..." for network
// paths). Throws OsError when it cannot be made absolute.
std::wstring long_path(const std::filesystem::path& path);

// `path` joined with the UTF-8 name `name`, as a long path.
std::wstring long_path(const std::filesystem::path& path, std::string_view name);

// `path` as written by the system ("\\?\C:\x" or "\\?\UNC\s\x") without its
// long-path prefix.
std::filesystem::path strip_long_prefix(std::wstring path);

}  // namespace brix::os
