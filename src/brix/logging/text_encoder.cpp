/*
 * Matches UTF-8 names ignoring dashes, underscores and case, so "UTF_8", "utf8" and "Utf-8" all
 * count.
 */
#include "brix/logging/text_encoder.h"

#include <cctype>

namespace brix::logging {

bool is_utf8_name(std::string_view encoding) {
    std::string folded;
    for (char c : encoding) {
        if (c != '-' && c != '_')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded == "utf8";
}

}  // namespace brix::logging
