#include "brix/os/name_limits.h"

#include "brix/os/directory.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

namespace {
std::size_t without_trailing_separators(std::wstring_view text) {
    while (!text.empty() && text.back() == L'\\') text.remove_suffix(1);
    return text.size();
}
}  // namespace

const NameLimits& native_name_limits() {
    return WINDOWS_NAME_LIMITS;
}

std::size_t native_dir_length(const std::filesystem::path& dir) {
    // Files are opened below where an open directory really is (see
    // Directory), so the deepest folder that exists counts with its links
    // resolved; the folders still to be made follow it as given.
    const std::wstring given = long_path(dir);
    std::filesystem::path existing = strip_long_prefix(given);
    std::size_t below = 0;  // the separators and names after `existing`
    for (;;) {
        try {
            return without_trailing_separators(long_path(Directory::open(existing).real_path())) +
                   below;
        } catch (const OsError&) {
            const std::filesystem::path parent = existing.parent_path();
            if (parent == existing) return without_trailing_separators(given);
            if (!existing.filename().empty()) below += 1 + existing.filename().native().size();
            existing = parent;
        }
    }
}

}  // namespace brix::os
