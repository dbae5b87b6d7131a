/*
 * Parses, checks and combines relative paths held as UTF-8 components, reading text by Windows
 * rules so that a path from any system is judged as a Windows install would judge it.
 * parse_windows_path splits text into an anchor and components; RelPath's text constructors refuse
 * any anchor, while relative_to compares anchors and drops a common leading run of components. The
 * safety checks refuse "..", device names and names Windows cannot hold, and check_fits adds up
 * name lengths against a system's limits. DistinctOnWindows folds the case of each added path
 * component by component and records files and their folders, refusing a case-only clash or a file
 * that is also a folder.
 */
#include "brix/resources/rel_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

#include "brix/errors/user_error.h"
#include "brix/os/name_limits.h"
#include "brix/os/utf8_path.h"
#include "brix/text/case_fold.h"
#include "brix/text/utf8.h"
#include "brix/value/value.h"

namespace brix {

namespace {

// Both slashes separate on every platform, because text is read by Windows rules.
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
    // A letter followed by ':' is a drive even without a separator: "C:x" gives anchor "c:" and
    // component "x".
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        // Drive letters are case-insensitive.
        out.anchor = {static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))), ':'};
        pos = 2;
    }
    // Checked after the drive, so "C:\x" gets anchor "c:/" and "\x" gets "/"; a share "\\s\x" also
    // gets just "/", which is enough to mark it non-relative.
    if (pos < text.size() && is_separator(text[pos])) out.anchor += '/';
    // Runs of separators are skipped before each component, so "a//b" and "a\b" both give "a" and
    // "b".
    while (pos < text.size()) {
        while (pos < text.size() && is_separator(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::string_view component = text.substr(pos, end - pos);
        // Empty and "." components vanish here; ".." is kept for unsafe_reason to refuse.
        if (!component.empty() && component != ".") out.components.emplace_back(component);
        pos = end;
    }
    return out;
}

std::vector<std::string> relative_components(std::string_view text) {
    WindowsPath parsed = parse_windows_path(text);
    // Any anchor, drive, leading separator or both, makes the text non-relative.
    if (!parsed.anchor.empty()) throw ValueError(quote_text(text) + " is not a relative path");
    return std::move(parsed.components);
}

bool same_component(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows file names compare without regard to case.
    if (a.size() != b.size()) return false;
    // Only ASCII letters compare without case here; every other byte must match exactly.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
#else
    return a == b;
#endif
}

// Whether `base`, upper-cased and without its extension, names a device:
// CON, PRN, AUX, NUL, the console's own CONIN$ and CONOUT$, and COM or LPT
// with a digit from 0 to 9 or a superscript 1, 2 or 3 (in UTF-8).
bool is_device_name(std::string_view base) {
    static constexpr std::array<std::string_view, 6> plain{"CON", "PRN",    "AUX",
                                                           "NUL", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
    if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
    // `number` is whatever follows the three letters, so "COM" alone or "COM10" match no case
    // below.
    const std::string_view number = base.substr(3);
    // Each superscript is two bytes in UTF-8, so it is compared as a whole string, apart from the
    // one-byte digit test.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\u00b9" ||
           number == "\u00b2" || number == "\u00b3";
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = text::next_code_point(text.substr(i)).second;
        // A length of 0 from next_code_point is taken as an invalid sequence and fails the whole
        // text.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Why Windows cannot hold a file called `name`, or nothing.
std::optional<std::string> windows_name_problem(const std::string& name) {
    // Every byte at or above 0x80 passes this loop untouched; only the UTF-8 check below judges
    // those.
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) return "it contains a NUL character";
        // A tab, byte 9, is reported as "0x09".
        if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", byte);
            return std::string("a component contains the control character ") + code;
        }
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return std::string("a component contains '") + c + "', which Windows does not allow";
        // Only a name taken whole from another system can hold one.
        if (c == '\\')
            return "a component contains '\\', which Windows reads as a folder separator";
    }
    // Checked after the byte loop, so NUL and control characters are reported before bad encoding.
    if (!is_utf8(name)) return "a component is not UTF-8 text, which Windows names must be";
    // Components are never empty, since parsing and from_native drop empty ones, so back() always
    // has a character to read.
    if (name.back() == '.' || name.back() == ' ')
        return quote_text(name) + " ends with " + (name.back() == '.' ? "'.'" : "a blank") +
               ", which Windows drops";
    // A device name stays one with any extension and with blanks before it.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // "com1 .txt" gives base "com1 ", then "com1", then "COM1", a device name; a name with no '.'
    // takes find's npos and is its own base.
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (is_device_name(base)) return quote_text(name) + " is a device name on Windows";
    return std::nullopt;
}

// Appends `text` with its letter case folded as Windows folds it when it
// compares file names: Unicode's simple case folding, and also the dotless
// "ı" with "i", as Windows' table makes both "I" (Unicode folds "ı" and "I"
// together only in its Turkish mappings).
void append_windows_case_folded(std::string_view text, std::string& out) {
    // Only the newly appended part is searched, from `start`, so text already in `out` is left as
    // it was.
    const std::size_t start = out.size();
    text::append_simple_case_folded(text, out);
    // U+0131 is two bytes in UTF-8 and "i" is one, so each replacement shortens `out`; the next
    // search starts one byte past the replaced spot.
    for (std::size_t at = out.find("\u0131", start); at != std::string::npos;
         at = out.find("\u0131", at + 1))
        out.replace(at, 2, "i");
}

}  // namespace

// relative_components throws ValueError when the text has an anchor, so a constructed RelPath is
// always relative.
RelPath::RelPath(std::string_view path) : parts_(relative_components(path)) {}

// The path's UTF-8 text is parsed by the same Windows rules as a string, unlike from_native, which
// keeps each component whole.
RelPath::RelPath(const std::filesystem::path& path)
    : RelPath(std::string_view(os::path_utf8(path))) {}

RelPath RelPath::from_native(const std::filesystem::path& path) {
    // has_root_path covers a root name such as a drive as well as a root directory, on this
    // platform's own terms.
    if (path.has_root_path())
        throw ValueError(quote_text(os::path_utf8(path)) + " is not a relative path");
    RelPath out;
    // Iterating the path yields components as this system splits them, so on POSIX a backslash
    // stays inside a name for is_safe to judge.
    for (const std::filesystem::path& component : path) {
        std::string name = os::path_utf8(component);
        // A separator at the end leaves an empty component.
        if (!name.empty() && name != ".") out.parts_.push_back(std::move(name));
    }
    return out;
}

RelPath RelPath::join(std::initializer_list<std::string_view> parts) {
    RelPath out;
    // Each part is parsed alone, so a part with an anchor throws, and "a/b" adds two components.
    for (const std::string_view part : parts) out = out / RelPath(part);
    return out;
}

RelPath RelPath::relative_to(const std::filesystem::path& path, const std::filesystem::path& base) {
    const std::string path_text = os::path_utf8(path);
    const std::string base_text = os::path_utf8(base);
    const WindowsPath p = parse_windows_path(path_text);
    const WindowsPath b = parse_windows_path(base_text);
    // Anchors must match as strings; parsing lower-cased drive letters, so "C:\x" and "c:\x"
    // agree, while a relative path never lies below an absolute base.
    bool below = p.anchor == b.anchor && p.components.size() >= b.components.size();
    // Components compare through same_component, so on Windows path "C:\A\b\c" below base "c:\a"
    // gives "b/c".
    for (std::size_t i = 0; below && i < b.components.size(); ++i)
        below = same_component(p.components[i], b.components[i]);
    if (!below)
        throw ValueError(quote_text(path_text) + " is not in the subpath of " +
                         quote_text(base_text));
    RelPath out;
    // Equal paths leave no components, giving the empty path ".".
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
    // A non-empty path is built by the free operator/ on an empty path, so each part goes in as a
    // UTF-8 name.
    return parts_.empty() ? std::filesystem::path(".") : std::filesystem::path() / *this;
}

std::optional<std::string> RelPath::unsafe_reason() const {
    // The empty path is refused because joining it below a directory names the directory itself,
    // not a file inside it.
    if (parts_.empty()) return "it names no file";
    for (const std::string& part : parts_) {
        // Each component is tested for ".." before the Windows name rules; the first problem found
        // is the one reported.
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

void RelPath::check_fits(const os::NameLimits& limits, std::size_t dir_length,
                         std::string_view dir) const {
    // The unit names how check_fits counts, matching what os::length_in measures for `limits`.
    const std::string unit = limits.utf16 ? "UTF-16 units" : "bytes";
    const auto refuse = [&](const std::string& why) {
        throw UserError("Refusing path " + quote_text(str()) + ": " + why);
    };
    // The total starts at the directory's length and adds a separator and each name: a 10-unit
    // directory with names of 3 and 5 units gives 10 + 4 + 6 = 20.
    std::size_t length = dir_length;
    for (const std::string& part : parts_) {
        // The first name over max_name throws before the whole path's length is checked.
        const std::size_t name_length = os::length_in(limits, part);
        if (name_length > limits.max_name)
            refuse("its name " + quote_text(part) + " has " + std::to_string(name_length) + " " +
                   unit + ", and the longest name that " + limits.system +
                   " file systems hold has " + std::to_string(limits.max_name));
        length += 1 + name_length;  // a separator and the name
    }
    if (length > limits.max_path)
        refuse("below " + std::string(dir) + " it would have a path of " + std::to_string(length) +
               " " + unit + ", and the longest path the installer can write on " + limits.system +
               " has " + std::to_string(limits.max_path));
}

// Each component is folded alone and the results joined by "/", the same shape as str().
std::string RelPath::case_folded() const {
    std::string folded;
    for (const std::string& part : parts_) {
        if (!folded.empty()) folded += '/';
        append_windows_case_folded(part, folded);
    }
    // The empty path folds to "." like str(), so it never folds alike with a real path.
    return parts_.empty() ? "." : folded;
}

// The texts live in a local vector because DistinctOnWindows keeps only views of them; `distinct`,
// declared later, is destroyed first.
void check_distinct_on_windows(const std::vector<RelPath>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const RelPath& path : paths) texts.push_back(path.str());
    DistinctOnWindows distinct;
    for (const std::string& text : texts) distinct.add(text);
}

void DistinctOnWindows::add(std::string_view path) {
    // By folded name: the paths added, and the folders above them with the
    // first path that has each and how long its name is there. Folders may
    // differ in case: Windows puts both spellings' files into the one folder
    // made first.
    const auto refuse = [&](const std::string& what) {
        throw UserError("Refusing path " + quote_text(path) + ": " + what);
    };
    // files_ is searched by hash, and each candidate is confirmed by folding its stored text
    // again, since the index holds only positions and hashes.
    const auto file_named = [&](const std::string& folded) {
        return files_.find(name_hash(folded),
                           [&](std::size_t i) { return folded_name(paths_[i]) == folded; });
    };
    // `number` is this path's index in paths_, pushed first so that folders recorded on the way
    // can point at it.
    const std::size_t number = paths_.size();
    paths_.push_back(path);
    std::string folded;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('/', start);
        // When no '/' follows, `end` is npos and substr takes the rest, so `folded` grows by one
        // folded component each pass.
        append_windows_case_folded(path.substr(start, end - start), folded);
        // The last component is the file itself and ends the loop; every earlier one is a folder,
        // refused when a file already has its folded name, e.g. "A/x" after "a".
        if (end == std::string_view::npos) break;
        // `folded` names the folder path.substr(0, end) now.
        if (const auto file = file_named(folded))
            refuse("its folder " + quote_text(path.substr(0, end)) + " is also the file " +
                   quote_text(paths_[*file]));
        // try_emplace keeps the first path to make each folder, so later messages name the folder
        // as first spelled.
        folders_.try_emplace(folded, Folder{number, end});
        folded += '/';
        start = end + 1;
    }
    // A file with the same folded name clashes only when its text differs; adding the very same
    // text twice is accepted.
    const std::optional<std::size_t> same = file_named(folded);
    if (same && paths_[*same] != path)
        refuse("Windows does not tell it apart from " + quote_text(paths_[*same]) +
               ", which differs only in letter case");
    // A file whose folded name is already a folder is refused, e.g. "a" after "A/x"; a path's own
    // folders are strict prefixes of it and never match here.
    if (const auto it = folders_.find(folded); it != folders_.end())
        refuse("it is also the folder " +
               quote_text(paths_[it->second.path].substr(0, it->second.length)) + " of " +
               quote_text(paths_[it->second.path]));
    // Only the first of equal texts is indexed, so each folded name is in files_ once.
    if (!same) files_.insert(number, name_hash(folded));
}

// Folds exactly as add builds `folded`, so the texts compared in file_named match when Windows
// takes them for one.
std::string DistinctOnWindows::folded_name(std::string_view path) {
    std::string folded;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('/', start);
        append_windows_case_folded(path.substr(start, end - start), folded);
        if (end == std::string_view::npos) return folded;
        folded += '/';
        start = end + 1;
    }
}

std::uint64_t DistinctOnWindows::name_hash(std::string_view folded) {
    return std::hash<std::string_view>{}(folded);
}

RelPath RelPath::operator/(const RelPath& sub) const {
    RelPath out = *this;
    // Components are joined without being parsed again; both sides were already parsed, so no
    // anchor can appear in the result.
    out.parts_.insert(out.parts_.end(), sub.parts_.begin(), sub.parts_.end());
    return out;
}

std::filesystem::path operator/(const std::filesystem::path& dir, const RelPath& rel) {
    std::filesystem::path out = dir;
    // Each part is appended through u8string, so it is read as UTF-8 and never through the narrow
    // character set.
    for (const std::string& part : rel.parts()) out /= std::u8string(part.begin(), part.end());
    return out;
}

}  // namespace brix

std::size_t std::hash<brix::RelPath>::operator()(const brix::RelPath& path) const noexcept {
    // Each component's hash is mixed into a seed that starts at the count of components, so both
    // their order and their number change the result.
    std::size_t seed = path.parts().size();
    for (const std::string& part : path.parts())
        seed ^= std::hash<std::string>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
