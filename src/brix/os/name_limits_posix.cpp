#include "brix/os/name_limits.h"

namespace brix::os {

const NameLimits& native_name_limits() {
    return LINUX_NAME_LIMITS;
}

std::size_t native_dir_length(const std::filesystem::path& dir) {
    // The path is given to the system as it is: links in it are the
    // system's to follow and do not count.
    std::string_view text = dir.native();
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text.size();
}

}  // namespace brix::os
