/*
 * The shared parts of PrivateTempDir: choosing the parent directory, and sweeping leftover
 * directories by name. The platform files' remove_if_unused decides whether each leftover is still
 * in use.
 */
#include "brix/os/temp_dir.h"

#include "brix/os/os_error.h"
#include "brix/os/temp_dir_names.h"
#include "brix/os/utf8_path.h"

namespace brix::os {

namespace {
constexpr std::size_t RANDOM_LENGTH = 6;
}

std::filesystem::path temp_parent(const std::filesystem::path& parent) {
    if (!parent.empty()) return parent;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw OsError("cannot find the temporary directory", {}, ec);
    return base;
}

std::filesystem::path PrivateTempDir::default_parent() {
    return temp_parent({});
}

bool is_temp_dir_name(const std::string& name, const std::string& prefix) {
    // Only the length and prefix are checked: with prefix "run-", "run-aB3xY9" matches and
    // "run-aB3" does not.
    return name.size() == prefix.size() + RANDOM_LENGTH && name.starts_with(prefix);
}

int PrivateTempDir::remove_leftovers(const std::string& prefix,
                                     const std::filesystem::path& parent) {
    int removed = 0;
    std::error_code ec;
    // An error opening or stepping through the listing ends the sweep quietly with the count so
    // far.
    for (auto it = std::filesystem::directory_iterator(temp_parent(parent), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (is_temp_dir_name(path_utf8(it->path().filename()), prefix) &&
            remove_if_unused(it->path()))
            ++removed;
    }
    return removed;
}

}  // namespace brix::os
