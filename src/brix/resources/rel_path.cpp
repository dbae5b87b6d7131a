#include "brix/resources/rel_path.h"

#include <cctype>

#include "brix/errors/user_error.h"
#include "brix/value/value.h"

namespace brix {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The parts of a path read by Windows rules: its anchor ("c:" for a drive,
// "/" for a leading separator, both for "C:\"), and its components.
struct WindowsPath {
    std::string anchor;
    std::vector<std::string> components;
};

WindowsPath parse_windows_path(std::string_view text) {
    WindowsPath out;
    std::size_t pos = 0;
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        // Drive letters are case-insensitive.
        out.anchor = {static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))), ':'};
        pos = 2;
    }
    if (pos < text.size() && is_separator(text[pos])) out.anchor += '/';
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::string_view component = text.substr(pos, end - pos);
        if (!component.empty() && component != ".") out.components.emplace_back(component);
        pos = end;
    }
    return out;
}

std::vector<std::string> relative_components(std::string_view text) {
    WindowsPath parsed = parse_windows_path(text);
    if (!parsed.anchor.empty()) throw ValueError(quote_text(text) + " is not a relative path");
    return std::move(parsed.components);
}

bool same_component(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows file names compare without regard to case.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
#else
    return a == b;
#endif
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

RelPath::RelPath(std::string_view path) : parts_(relative_components(path)) {}

RelPath::RelPath(const std::filesystem::path& path) : RelPath(std::string_view(utf8_of(path))) {}

RelPath RelPath::join(std::initializer_list<std::string_view> parts) {
    RelPath out;
    for (const std::string_view part : parts) out = out / RelPath(part);
    return out;
}

RelPath RelPath::relative_to(const std::filesystem::path& path, const std::filesystem::path& base) {
    const std::string path_text = utf8_of(path);
    const std::string base_text = utf8_of(base);
    const WindowsPath p = parse_windows_path(path_text);
    const WindowsPath b = parse_windows_path(base_text);
    bool below = p.anchor == b.anchor && p.components.size() >= b.components.size();
    for (std::size_t i = 0; below && i < b.components.size(); ++i)
        below = same_component(p.components[i], b.components[i]);
    if (!below)
        throw ValueError(quote_text(path_text) + " is not in the subpath of " +
                         quote_text(base_text));
    RelPath out;
    out.parts_.assign(p.components.begin() + static_cast<std::ptrdiff_t>(b.components.size()),
                      p.components.end());
    return out;
}

std::string RelPath::str() const {
    if (parts_.empty()) return ".";
    std::string out;
    for (const std::string& part : parts_) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::filesystem::path RelPath::native() const {
    return parts_.empty() ? std::filesystem::path(".") : std::filesystem::path() / *this;
}

std::optional<std::string> RelPath::unsafe_reason() const {
    if (parts_.empty()) return "it names no file";
    for (const std::string& part : parts_) {
        if (part == "..") return "a '..' component leads outside the directory it is taken from";
        if (part.find('\0') != std::string::npos) return "it contains a NUL character";
#ifdef _WIN32
        if (part.find(':') != std::string::npos) return "a component contains ':'";
#endif
    }
    return std::nullopt;
}

bool RelPath::is_safe() const {
    return !unsafe_reason();
}

void RelPath::check_safe() const {
    if (const auto reason = unsafe_reason())
        throw UserError("Refusing unsafe path " + quote_text(str()) + ": " + *reason);
}

RelPath RelPath::operator/(const RelPath& sub) const {
    RelPath out = *this;
    out.parts_.insert(out.parts_.end(), sub.parts_.begin(), sub.parts_.end());
    return out;
}

std::filesystem::path operator/(const std::filesystem::path& dir, const RelPath& rel) {
    std::filesystem::path out = dir;
    for (const std::string& part : rel.parts()) out /= std::u8string(part.begin(), part.end());
    return out;
}

}  // namespace brix

std::size_t std::hash<brix::RelPath>::operator()(const brix::RelPath& path) const noexcept {
    std::size_t seed = path.parts().size();
    for (const std::string& part : path.parts())
        seed ^= std::hash<std::string>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
