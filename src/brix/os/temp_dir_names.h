// The naming of private temporary directories, shared by both platforms.
#pragma once

#include <filesystem>
#include <string>

namespace brix::os {

// `parent`, or the system's temporary directory when it is empty. Throws OsError.
std::filesystem::path temp_parent(const std::filesystem::path& parent);

// Whether `name` is "<prefix>" followed by the random part of a temporary directory.
bool is_temp_dir_name(const std::string& name, const std::string& prefix);

// Removes the temporary directory `path` (with its content) unless it is
// not this user's own or a live process uses it; true when it is gone.
bool remove_if_unused(const std::filesystem::path& path);

}  // namespace brix::os
