/*
 * Converts between UTF-8 text and paths through std::u8string, so that neither direction passes
 * the system's narrow character set.
 */
#include "brix/os/utf8_path.h"

namespace brix::os {

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace brix::os
