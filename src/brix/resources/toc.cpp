/*
 * Builds, saves and loads a table of contents pairing each source file with its destination folder
 * as a RelPath. gather_files walks a directory tree, keeps regular files whose names match a glob
 * pattern and sorts them by relative path; files_placed_in moves every destination below one
 * folder. The matcher supports "*", "?" and bracket sets, ignoring ASCII case only on Windows. The
 * table is stored as a JSON array of two-text pairs, and reading it turns any failure into a
 * ValueError naming the file.
 */
#include "brix/resources/toc.h"

#include <algorithm>
#include <cctype>

#include "brix/errors/error.h"
#include "brix/json/json.h"
#include "brix/resources/file_text.h"

namespace brix::resources {

namespace {

char fold(char c) {
#ifdef _WIN32
    // Case is ignored only on Windows, and only for the letters tolower maps.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#else
    return c;
#endif
}

// Length of the UTF-8 sequence that starts with `lead`, so that "?" takes a
// whole character.
std::size_t sequence_length(char lead) {
    const auto c = static_cast<unsigned char>(lead);
    // Continuation bytes, below 0xc0, count as one, so "?" still advances on broken text; a lead
    // byte 0xe2 starts a three-byte sequence.
    return c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
}

// Matches `c` against the set that starts after the "[" at pattern[start];
// returns the position after the closing "]", or npos when the set has no
// closing "]" (then the "[" stands for itself).
std::size_t match_set(std::string_view pattern, std::size_t start, char c, bool& matched) {
    std::size_t i = start;
    // A leading '!' negates the set, as in "[!a-c]".
    const bool negate = i < pattern.size() && pattern[i] == '!';
    if (negate) ++i;
    bool found = false;
    bool first = true;
    // A ']' right after "[" or "[!" is a member rather than the end, so "[]]" matches ']'.
    for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        char low = pattern[i];
        char high = low;
        // A range needs a character after '-' that is not ']'; in "[a-]" both 'a' and '-' are
        // single members.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 3;
        } else {
            ++i;
        }
        // Bounds compare by folded byte value, so on Windows "[A-Z]" also matches 'q'.
        if (fold(low) <= fold(c) && fold(c) <= fold(high)) found = true;
    }
    // Running off the pattern without a ']' returns npos and leaves `matched` as the caller set
    // it.
    if (i >= pattern.size()) return std::string_view::npos;
    // found != negate flips the result for a negated set.
    matched = found != negate;
    return i + 1;
}

}  // namespace

bool match_file_name(std::string_view name, std::string_view pattern) {
    // Iterative matching with one backtrack point: the latest "*".
    std::size_t n = 0, p = 0;
    std::size_t star_p = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char pc = pattern[p];
            // A '*' records the place to resume: the pattern after it, and the name position where
            // it has so far taken nothing.
            if (pc == '*') {
                star_p = p++;
                star_n = n;
                continue;
            }
            // "?" takes a whole UTF-8 character, not one byte.
            if (pc == '?') {
                n += sequence_length(name[n]);
                ++p;
                continue;
            }
            if (pc == '[') {
                bool matched = false;
                // A set is matched against one byte, so a multibyte character cannot be taken by a
                // single set.
                const std::size_t after = match_set(pattern, p + 1, name[n], matched);
                if (after != std::string_view::npos) {
                    if (matched) {
                        ++n;
                        p = after;
                        continue;
                    }
                } else if (name[n] == '[') {
                    // An unclosed '[' matches a literal '['.
                    ++n;
                    ++p;
                    continue;
                }
            } else if (fold(pc) == fold(name[n])) {
                ++n;
                ++p;
                continue;
            }
        }
        // On a mismatch, matching resumes after the latest '*', which now takes one more byte;
        // with no '*' seen, the name fails.
        if (star_p == std::string_view::npos) return false;
        p = star_p + 1;
        n = ++star_n;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing '*'s match the empty rest of the name; any other pattern text left over means no
    // match.
    return p == pattern.size();
}

Toc gather_files(const std::filesystem::path& root_dir, std::string_view pattern) {
    struct Found {
        RelPath rel;
        TocEntry entry;
    };
    std::vector<Found> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_dir)) {
        // Directories and anything else that is not a regular file are left out.
        if (!entry.is_regular_file()) continue;
        const std::filesystem::path& path = entry.path();
        const std::u8string name = path.filename().u8string();
        // Only the file's own name is matched against the pattern, never its folder.
        if (!match_file_name(std::string(name.begin(), name.end()), pattern)) continue;
        // Names as this system gives them, whatever Windows would read in them.
        RelPath rel = RelPath::from_native(path.lexically_relative(root_dir));
        // The destination is the file's folder below the root; a file directly in the root gets
        // ".", which from_native turns into the empty path.
        RelPath dir = RelPath::from_native(path.parent_path().lexically_relative(root_dir));
        found.push_back({std::move(rel), {path, std::move(dir)}});
    }
    // Sorting by the whole relative path, component by component, gives an order that does not
    // depend on the order the walk returns entries.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.rel < b.rel; });
    Toc toc;
    toc.reserve(found.size());
    for (Found& f : found) toc.push_back(std::move(f.entry));
    return toc;
}

Toc files_placed_in(const Toc& files, const RelPath& out_bin_rel_dir) {
    Toc placed;
    placed.reserve(files.size());
    // Sources stay as they are; only each destination is joined below out_bin_rel_dir.
    for (const TocEntry& e : files) placed.push_back({e.source, out_bin_rel_dir / e.destination});
    return placed;
}

void write_toc_file(const Toc& toc, const std::filesystem::path& toc_file) {
    List entries;
    entries.reserve(toc.size());
    for (const TocEntry& e : toc) {
        // Sources are written as UTF-8 and destinations in their "/"-separated text form, the form
        // read_toc_file parses back.
        const std::u8string source = e.source.u8string();
        entries.push_back(
            Value(List{std::string(source.begin(), source.end()), e.destination.str()}));
    }
    // Lines end in CRLF on every platform.
    write_file_text(toc_file, json::dumps(Value(std::move(entries)), {.newline = "\r\n"}));
}

Toc read_toc_file(const std::filesystem::path& toc_file) {
    // Any failure inside, from the file, the JSON or an entry's shape, is rethrown as one
    // ValueError naming the file, with the caught exception passed along.
    try {
        const Value data = json::loads(read_file_text(toc_file));
        if (!data.is_list()) throw ValueError("expected a JSON array, got " + data.type_name());
        Toc toc;
        std::size_t index = 0;
        for (const Value& item : data.as_list()) {
            // Each entry must be a list of exactly two texts; the index in the message counts from
            // 0.
            const bool pair = item.is_list() && item.as_list().size() == 2 &&
                              item.as_list()[0].is_text() && item.as_list()[1].is_text();
            if (!pair)
                throw ValueError("entry " + std::to_string(index) +
                                 " is not a pair of texts: " + item.repr());
            const std::string& source = item.as_list()[0].as_text();
            // The destination goes through RelPath's parsing, so one with an anchor throws and is
            // reported through the catch below.
            toc.push_back({std::filesystem::path(std::u8string(source.begin(), source.end())),
                           RelPath(item.as_list()[1].as_text())});
            ++index;
        }
        return toc;
    } catch (...) {
        throw ValueError("Cannot read TOC file " + quote_text(toc_file.string()),
                         std::current_exception());
    }
}

}  // namespace brix::resources
