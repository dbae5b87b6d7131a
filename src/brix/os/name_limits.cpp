#include "brix/os/name_limits.h"

namespace brix::os {

std::size_t length_in(const NameLimits& limits, std::string_view text) {
    if (!limits.utf16) return text.size();
    // One unit per code point, two for those beyond U+FFFF (a surrogate
    // pair), which are the four-byte sequences.
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace brix::os
