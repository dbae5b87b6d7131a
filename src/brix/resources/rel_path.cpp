#include "brix/resources/rel_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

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

// Why Windows cannot hold a file called `name`, or nothing.
std::optional<std::string> windows_name_problem(const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return "it contains a NUL character";
        if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", byte);
            return std::string("a component contains the control character ") + code;
        }
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return std::string("a component contains '") + c + "', which Windows does not allow";
    }
    if (name.back() == '.' || name.back() == ' ')
        return quote_text(name) + " ends with " + (name.back() == '.' ? "'.'" : "a blank") +
               ", which Windows drops";
    // A device name stays one with any extension and with blanks before it.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    bool device = std::find(plain.begin(), plain.end(), std::string_view(base)) != plain.end();
    if ((base.starts_with("COM") || base.starts_with("LPT")) && base.size() > 3) {
        const std::string_view number = std::string_view(base).substr(3);
        // COM1 to COM9, and COM with a superscript 1, 2 or 3 in UTF-8.
        device = (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
                 number == "\u00b9" || number == "\u00b2" || number == "\u00b3";
    }
    if (device) return quote_text(name) + " is a device name on Windows";
    return std::nullopt;
}

// The upper-case form of code point `c` that Windows compares file names by,
// for the alphabets whose case pairs it knows; other code points map to
// themselves.
char32_t windows_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    switch (c) {
        case 0xB5:
            return 0x39C;  // micro sign
        case 0xFF:
            return 0x178;  // y with diaeresis
        case 0x131:
            return U'I';  // dotless i
        case 0x17F:
            return U'S';  // long s
        case 0x3C2:
            return 0x3A3;  // final sigma
        default:
            break;
    }
    // Latin Extended-A pairs its letters upper case first, on even code points
    // in two runs and on odd ones in three.
    const bool even_pairs =
        (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((even_pairs && c % 2 == 1) || (odd_pairs && c % 2 == 0)) return c - 1;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// `text` with each letter in its Windows upper-case form. Only two-byte UTF-8
// sequences hold letters that change; everything else is copied as it is.
std::string windows_case_folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(windows_upper(lead));
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const char32_t c =
                (char32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            append_utf8(out, windows_upper(c));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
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
        if (auto problem = windows_name_problem(part)) return problem;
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

std::string RelPath::case_folded() const {
    return windows_case_folded(str());
}

void check_distinct_on_windows(const std::vector<RelPath>& paths) {
    // By folded name: the listed paths, and the folders above them with the
    // first path that has each. Folders may differ in case: Windows puts
    // both spellings' files into the one folder made first.
    std::unordered_map<std::string, const RelPath*> files;
    std::unordered_map<std::string, std::pair<std::string, const RelPath*>> folders;
    const auto refuse = [](const RelPath& path, const std::string& what) {
        throw UserError("Refusing path " + quote_text(path.str()) + ": " + what);
    };
    for (const RelPath& path : paths) {
        const std::string folded = path.case_folded();
        if (const auto it = files.find(folded); it != files.end() && *it->second != path)
            refuse(path, "Windows does not tell it apart from " + quote_text(it->second->str()) +
                             ", which differs only in letter case");
        if (const auto it = folders.find(folded); it != folders.end())
            refuse(path, "it is also the folder " + quote_text(it->second.first) + " of " +
                             quote_text(it->second.second->str()));
        files.emplace(folded, &path);
        std::string folder;
        for (std::size_t i = 0; i + 1 < path.parts().size(); ++i) {
            folder += (i == 0 ? "" : "/") + path.parts()[i];
            const std::string folded_folder = windows_case_folded(folder);
            if (const auto it = files.find(folded_folder); it != files.end())
                refuse(path, "its folder " + quote_text(folder) + " is also the file " +
                                 quote_text(it->second->str()));
            folders.try_emplace(folded_folder, folder, &path);
        }
    }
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
