// Whether a file that someone else could have put in place is the user's
// own. A program that reads settings from the working directory (or from
// beside itself) would otherwise run with whatever a stranger left in a
// downloads folder or a shared one; such a file is trusted only as far as
// its owner and its folder allow, as version-control tools trust a
// repository's own settings only in a repository the user owns.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brix::os {

// Why `file` may not be the user's own, or nothing when it is: the file and
// the folder that holds it must both belong to the current user or the
// administrator (root; on Windows the Administrators group) and, on POSIX,
// be writable by their owner alone. The reason reads "it belongs to another
// user", "others can write to it", "its folder belongs to another user" or
// "others can write to its folder". Links are followed. Throws OsError when
// the file or its folder cannot be looked at.
std::optional<std::string> reason_to_distrust(const std::filesystem::path& file);

}  // namespace brix::os
