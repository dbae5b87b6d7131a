#include <windows.h>

#include "brix/os/wide_text_win.h"
#include "valdex/archive/listed_names.h"

namespace valdex {

std::string composed_name(const std::string& name) {
    const std::wstring wide = brix::os::to_wide(name);
    if (wide.empty()) return name;
    const int source_length = static_cast<int>(wide.size());
    // The first call gives an estimate only; composing never lengthens a
    // name, but the estimate is honoured all the same.
    int capacity = NormalizeString(NormalizationC, wide.data(), source_length, nullptr, 0);
    for (int attempt = 0; capacity > 0 && attempt < 3; ++attempt) {
        std::wstring composed(static_cast<std::size_t>(capacity), L'\0');
        const int length =
            NormalizeString(NormalizationC, wide.data(), source_length, composed.data(), capacity);
        if (length > 0) {
            composed.resize(static_cast<std::size_t>(length));
            return brix::os::to_utf8(composed);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        capacity = -length;
    }
    // Not valid Unicode: no listed name can compose to what libarchive reads.
    return name;
}

}  // namespace valdex
