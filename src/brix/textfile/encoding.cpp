/*
 * Turns user-given encoding names into canonical ones and decodes bytes strictly to UTF-8. A name
 * is normalized and looked up in a fixed table of the encodings decoded here; otherwise it is
 * respelled as a code page that the platform decoder must accept. decode_bytes rewrites a final
 * "bom" to "sig", lets a byte-order mark choose among the UTF families, and passes the rest to
 * decode_strict, which turns a decoder failure into a UserDecodeError.
 */
#include "brix/textfile/encoding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "brix/textfile/decoders.h"
#include "brix/textfile/errors.h"
#include "brix/value/value.h"

namespace brix::textfile {

namespace {

// Lower case, every run of other characters than letters, digits and "."
// as one "_", none at the ends: "UTF-8 sig" and "utf_8_SIG" both give "utf_8_sig".
std::string normalize(std::string_view name) {
    // A gap becomes "_" only when something precedes it and a kept character follows, so leading
    // and trailing separators vanish: " -Latin-1 " gives "latin_1".
    std::string key;
    bool gap = false;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.') {
            if (gap && !key.empty()) key += '_';
            key += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return key;
}

// The names our own decoders serve, by normalized alias. glibc's iconv lacks
// several of them ("latin-1", "utf-8-sig") and handles marks its own way.
const std::unordered_map<std::string, std::string>& own_aliases() {
    // Built once on first call; a function-local static is initialized thread-safely by the
    // language. Keys are already in normalize's form, so only normalized names find them.
    static const std::unordered_map<std::string, std::string> aliases = [] {
        std::unordered_map<std::string, std::string> table;
        const auto add = [&](std::string canonical, std::initializer_list<const char*> names) {
            for (const char* name : names) table.emplace(name, canonical);
        };
        add("utf-8", {"utf_8", "utf8", "u8", "utf", "cp65001", "utf8_ucs2", "utf8_ucs4"});
        add("utf-8-sig", {"utf_8_sig", "utf8_sig"});
        add("utf-16", {"utf_16", "utf16", "u16"});
        add("utf-16-le", {"utf_16_le", "utf_16le", "utf16le", "unicodelittleunmarked"});
        add("utf-16-be", {"utf_16_be", "utf_16be", "utf16be", "unicodebigunmarked"});
        add("utf-32", {"utf_32", "utf32", "u32"});
        add("utf-32-le", {"utf_32_le", "utf_32le", "utf32le"});
        add("utf-32-be", {"utf_32_be", "utf_32be", "utf32be"});
        add("ascii", {"ascii", "us_ascii", "us", "646", "ansi_x3.4_1968", "ansi_x3.4_1986",
                      "iso646_us", "iso_646.irv_1991", "cp367", "ibm367", "iso_ir_6"});
        add("iso8859-1", {"latin_1", "latin1", "latin", "l1", "iso8859_1", "iso_8859_1", "8859",
                          "cp819", "ibm819", "iso_ir_100", "iso_8859_1_1987", "iso8859"});
        return table;
    }();
    return aliases;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The canonical spelling of a code page outside our own table: "cp1250" for
// "windows_1250" or "ibm1250", "iso8859-2" for "iso_8859_2" or "latin2",
// else the normalized name with "-" ("koi8-r").
std::string code_page_name(const std::string& key) {
    // A prefix must be followed by digits only: "windows_1250" and "ibm1250" give "cp1250", while
    // "cp12a" falls through to the last rule.
    for (std::string_view prefix : {"cp", "windows_", "ibm"}) {
        if (key.starts_with(prefix) && all_digits(std::string_view(key).substr(prefix.size())))
            return "cp" + key.substr(prefix.size());
    }
    for (std::string_view prefix : {"iso8859_", "iso_8859_", "8859_"}) {
        if (key.starts_with(prefix) && all_digits(std::string_view(key).substr(prefix.size())))
            return "iso8859-" + key.substr(prefix.size());
    }
    // latinN is not ISO 8859-N beyond 4.
    const std::unordered_map<std::string, std::string> latin = {
        {"latin2", "2"},  {"latin3", "3"},  {"latin4", "4"},  {"latin5", "9"},  {"latin6", "10"},
        {"latin7", "13"}, {"latin8", "14"}, {"latin9", "15"}, {"latin10", "16"}};
    if (auto found = latin.find(key); found != latin.end()) return "iso8859-" + found->second;
    std::string name = key;
    // Fallback: underscores become dashes, so "koi8_r" gives "koi8-r".
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::optional<std::string> resolve(std::string_view name) {
    const std::string key = normalize(name);
    // A name made only of separators normalizes to "" and is unknown.
    if (key.empty()) return std::nullopt;
    if (auto found = own_aliases().find(key); found != own_aliases().end()) return found->second;
    std::string canonical = code_page_name(key);
    // A code-page spelling counts as known only if the platform can open a decoder for it.
    if (!detail::code_page_available(canonical)) return std::nullopt;
    return canonical;
}

// Line and column (1-based, in characters) just after `text`.
std::string position_after(std::string_view text) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    return fmt::format("line {}, column {}", line, column);
}

// `bytes` in the encoding of canonical name `canonical`, strictly.
std::string decode_strict(std::string_view bytes, const std::string& canonical) {
    std::string out;
    std::optional<detail::DecodeFailure> failure;
    // utf-8-sig, utf-16 and utf-32 arrive here already reduced to a byte-order variant. ISO 8859-1
    // maps every byte, so its branch leaves failure empty.
    if (canonical == "utf-8")
        failure = detail::decode_utf8(bytes, out);
    else if (canonical == "utf-16-le" || canonical == "utf-16-be")
        failure = detail::decode_utf16(bytes, canonical.ends_with("be"), out);
    else if (canonical == "utf-32-le" || canonical == "utf-32-be")
        failure = detail::decode_utf32(bytes, canonical.ends_with("be"), out);
    else if (canonical == "ascii")
        failure = detail::decode_ascii(bytes, out);
    else if (canonical == "iso8859-1")
        detail::decode_latin1(bytes, out);
    else
        failure = detail::decode_code_page(bytes, canonical, out);
    if (!failure) return out;
    // A failure at or past the end, such as a truncated sequence, has no byte to show.
    if (failure->position >= bytes.size())
        throw UserDecodeError(
            fmt::format("'{}' codec can't decode: {}", canonical, failure->reason));
    // Line and column come from out, the text decoded so far, so they point just after the last
    // character decoded before the failing byte.
    throw UserDecodeError(
        fmt::format("'{}' codec can't decode byte 0x{:02x} in position {} ({}): {}", canonical,
                    static_cast<unsigned char>(bytes[failure->position]), failure->position,
                    position_after(out), failure->reason));
}

}  // namespace

// Cached by the spelling given, not its normalized form, so "UTF8" and "utf8" are separate
// entries. Unknown names are not cached and are resolved again on each call.
std::optional<std::string> lookup_encoding(std::string_view name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> cache;
    const std::string given(name);
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(given); found != cache.end()) return found->second;
    }
    // resolve runs outside the lock, so two threads may resolve one name at once; emplace keeps
    // whichever result is stored first.
    auto canonical = resolve(name);
    if (canonical) {
        std::lock_guard lock(mutex);
        cache.emplace(given, *canonical);
    }
    return canonical;
}

std::string fixed_bom_encoding_name(std::string_view name) {
    // Trailing blanks are skipped to find the last word but kept in the result: "UTF-8 BOM " gives
    // "UTF-8 sig ".
    std::size_t end = name.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(name[end - 1]))) --end;
    if (end < 3) return std::string(name);
    const std::size_t start = end - 3;
    std::string word(name.substr(start, 3));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto is_word_char = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    // The word must stand alone: a letter, digit or "_" before it keeps the name, so "utf_bom"
    // stays, while "utf-8-bom" becomes "utf-8-sig".
    if (word != "bom" || (start > 0 && is_word_char(static_cast<unsigned char>(name[start - 1]))))
        return std::string(name);
    return std::string(name.substr(0, start)) + "sig" + std::string(name.substr(end));
}

std::string decode_bytes(std::string_view bytes, std::string_view encoding) {
    auto canonical = lookup_encoding(fixed_bom_encoding_name(encoding));
    if (!canonical) throw UserLookupError("unknown encoding: " + quote_text(encoding));
    if (*canonical == "utf-8-sig" && !bytes.starts_with("\xEF\xBB\xBF"))
        throw UserDecodeError("missing expected BOM required by encoding " + quote_text(encoding));
    if (*canonical == "utf-8-sig" || *canonical == "utf-16" || *canonical == "utf-32") {
        // The mark decides, even across families: "utf-16" over bytes starting EF BB BF decodes as
        // utf-8. A match by zero-byte pattern alone has an empty mark and falls through to
        // little-endian.
        auto detected = detect_encoding_and_bom(bytes);
        if (detected && !detected->bom.empty()) {
            return decode_strict(bytes.substr(detected->bom.size()), detected->encoding);
        }
        // No mark: the byte order of the machines this runs on.
        return decode_strict(bytes, *canonical + "-le");
    }
    return decode_strict(bytes, *canonical);
}

bool is_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<DetectedEncoding> detect_encoding_and_bom(std::string_view bytes) {
    // A pattern: 0 stands for a zero byte, 'X' for any byte but a line feed.
    const auto matches = [&](std::string_view pattern) {
        if (bytes.size() < pattern.size()) return false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const bool zero = bytes[i] == '\0';
            // '0' requires a zero byte, and 'X' accepts any byte but LF, zero included.
            if (pattern[i] == '0' ? !zero : bytes[i] == '\n') return false;
        }
        return true;
    };
    struct Candidate {
        const char* encoding;
        std::string_view bom;
        std::string_view pattern;
    };
    // Order matters: the UTF-32-LE mark FF FE 00 00 begins with the UTF-16-LE mark, so UTF-32 is
    // tried first. Marks holding zero bytes carry their length explicitly, since a bare literal
    // stops at the first zero. "a\0b\0" fails XX00 and matches X0.
    static const Candidate candidates[] = {
        {"utf-32-be", std::string_view("\x00\x00\xFE\xFF", 4), "00XX"},
        {"utf-32-le", std::string_view("\xFF\xFE\x00\x00", 4), "XX00"},
        {"utf-16-be", "\xFE\xFF", "0X"},
        {"utf-16-le", "\xFF\xFE", "X0"},
        {"utf-8", "\xEF\xBB\xBF", ""},
    };
    for (const auto& candidate : candidates) {
        if (bytes.starts_with(candidate.bom))
            return DetectedEncoding{candidate.encoding, std::string(candidate.bom)};
        if (!candidate.pattern.empty() && matches(candidate.pattern))
            return DetectedEncoding{candidate.encoding, ""};
    }
    return std::nullopt;
}

std::optional<std::string> decode_if_utf_encoding(std::string_view bytes) {
    auto detected = detect_encoding_and_bom(bytes);
    if (!detected) return std::nullopt;
    // A pattern match has an empty mark, so substr(0) keeps every byte.
    return decode_strict(bytes.substr(detected->bom.size()), detected->encoding);
}

std::string system_encoding() {
    const std::string codeset = detail::system_codeset();
    // The C locale's "ANSI_X3.4-1968" normalizes to "ansi_x3.4_1968" and resolves to "ascii". A
    // codeset no table knows comes back normalized but not canonical.
    return lookup_encoding(codeset).value_or(normalize(codeset));
}

}  // namespace brix::textfile
