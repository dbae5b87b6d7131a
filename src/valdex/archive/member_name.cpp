/*
 * Turns an archive member name into its canonical relative form by splitting it on '/', dropping
 * empty and "." components, and refusing any name that could lead outside the destination.
 */
#include "valdex/archive/member_name.h"

namespace valdex {

namespace {
bool is_drive_prefix(std::string_view component) {
    return component.size() == 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') ||
            (component[0] >= 'a' && component[0] <= 'z'));
}
}  // namespace

std::optional<std::string> normalize_member_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string out;
    std::size_t start = 0;
    // first stays true past skipped "." and empty components, so "./C:/x" still has its drive
    // prefix refused.
    bool first = true;
    // The <= also visits the component after a trailing '/', which is empty and skipped: "a/"
    // gives "a".
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(start, end - start);
        if (component == "..") return std::nullopt;
        if (first && is_drive_prefix(component)) return std::nullopt;
        if (!component.empty() && component != ".") {
            if (!out.empty()) out += '/';
            out += component;
            first = false;
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace valdex
