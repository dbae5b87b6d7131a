#include "brix/text/list2cmdline.h"

namespace brix::text {

std::string quote_cmdline_arg(std::string_view arg) {
    const bool enclose = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (enclose) out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // Each backslash before a quote must be escaped, then the quote itself.
            out.append(backslashes * 2, '\\');
            backslashes = 0;
            out += "\\\"";
        } else {
            out.append(backslashes, '\\');
            backslashes = 0;
            out += c;
        }
    }
    out.append(backslashes, '\\');
    if (enclose) {
        // Backslashes before the closing quote would otherwise escape it.
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

}  // namespace brix::text
