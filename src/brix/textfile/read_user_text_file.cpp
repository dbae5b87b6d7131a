/*
 * Turns the bytes of a user's text file into UTF-8 text with LF line ends. read_user_text_file
 * checks the path, reads the file under a size cap and passes the bytes to
 * decode_user_input_file_contents. That function picks one encoding through decode, then rewrites
 * any other line end as LF. decode tries an explicit encoding, then a byte-order or zero-byte
 * pattern, then an XML declaration, and leaves the rest to decode_unknown, whose guess depends on
 * the suffix and the system encoding.
 */
#include "brix/textfile/read_user_text_file.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "brix/errors/user_error.h"
#include "brix/os/file.h"
#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"
#include "brix/textfile/encoding.h"
#include "brix/textfile/errors.h"
#include "brix/textfile/newline.h"
#include "brix/textfile/operation_context.h"
#include "brix/textfile/xml_encoding.h"
#include "brix/value/value.h"

namespace brix::textfile {

namespace {

// The extension with its leading dot, lowered byte by byte: "Notes.YAML" gives ".yaml", and a name
// with no extension gives an empty text that matches no suffix rule.
std::string lower_suffix(const std::filesystem::path& filename) {
    std::string suffix = filename.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix;
}

// A decoding that must not contain U+FFFD: strict decoding fails where
// replacing would have put one, and a text that holds one already counts as
// failed too.
std::optional<std::string> decode_without_replacement(std::string_view bytes,
                                                      std::string_view encoding) {
    try {
        std::string text = decode_bytes(bytes, encoding);
        if (text.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
        return text;
    } catch (const UserDecodeError&) {
        return std::nullopt;
    }
}

// True when every character beyond ASCII in `text` (UTF-8) is a Polish letter.
bool only_polish_beyond_ascii(std::string_view text) {
    // Each letter is matched as its UTF-8 byte sequence starting at i, and skipping that whole
    // sequence keeps i on a character boundary; the first non-ASCII sequence not in the list ends
    // the scan with false.
    static constexpr std::string_view polish[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                                  "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto letter =
            std::find_if(std::begin(polish), std::end(polish),
                         [&](std::string_view p) { return text.substr(i).starts_with(p); });
        if (letter == std::end(polish)) return false;
        i += letter->size();
    }
    return true;
}

std::string decode_unknown(std::string_view bytes, const std::string& suffix,
                           std::string_view system_encoding) {
    // Pure ASCII bytes are returned as they are, without any decoding step.
    if (is_ascii(bytes)) return std::string(bytes);
    // Decoded once for every rule below that asks for it.
    auto utf8_text = decode_without_replacement(bytes, "utf-8");
    // For these suffixes a clean UTF-8 reading wins before the system encoding is considered at
    // all.
    if (utf8_text && (suffix == ".xml" || suffix == ".yaml" || suffix == ".json"))
        return std::move(*utf8_text);
    if (system_encoding == "cp1250") {
        const auto cp1250_text = decode_without_replacement(bytes, "cp1250");
        // cp1250 wins when UTF-8 failed, or when both readings work and the cp1250 one shows
        // nothing but ASCII and the listed Polish letters; otherwise a working UTF-8 reading is
        // kept below.
        if (cp1250_text && !cp1250_text->empty() &&
            (!utf8_text || only_polish_beyond_ascii(*cp1250_text)))
            return *cp1250_text;
    }
    if (utf8_text && !utf8_text->empty()) return std::move(*utf8_text);
    // A strict decode in the system encoding, whose failure propagates with this label.
    return operation_context(
        "decoding with system default encoding " + std::string(system_encoding),
        [&] { return decode_bytes(bytes, system_encoding); });
}

std::string decode(const std::filesystem::path& filename, std::string_view bytes,
                   std::optional<std::string_view> encoding, std::string_view system_encoding) {
    // An empty encoding counts as none given, so the automatic detection below runs.
    if (encoding && !encoding->empty()) {
        return operation_context("decoding with " + std::string(*encoding) + " encoding",
                                 [&] { return decode_bytes(bytes, *encoding); });
    }
    if (auto text = decode_if_utf_encoding(bytes)) return std::move(*text);
    const std::string suffix = lower_suffix(filename);
    // Only an XML file whose declaration names an encoding is decoded here; read_xml_encoding also
    // throws for a file that is not well-formed, before any guessing.
    if (suffix == ".xml") {
        if (auto declared = read_xml_encoding(bytes)) {
            return operation_context("decoding with encoding " + *declared + " from XML header",
                                     [&] { return decode_bytes(bytes, *declared); });
        }
    }
    return operation_context("decoding with unknown encoding",
                             [&] { return decode_unknown(bytes, suffix, system_encoding); });
}

// Builds a new text instead of erasing in place: "a\r\nb" with from "\r\n" and to '\n' gives
// "a\nb".
void replace_all(std::string& text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (std::string_view(text).substr(i).starts_with(from)) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

}  // namespace

std::string decode_user_input_file_contents(const std::filesystem::path& filename,
                                            std::string_view bytes,
                                            std::optional<std::string_view> encoding,
                                            std::optional<std::string_view> system_encoding) {
    // The system encoding is queried only when the caller gives none.
    const std::string system =
        system_encoding ? std::string(*system_encoding) : textfile::system_encoding();
    std::string text = decode(filename, bytes, encoding, system);
    // Text that already uses LF, or has no line end at all, is left as it is.
    if (auto newline = detect_newline(text); newline && *newline != "\n")
        replace_all(text, *newline, '\n');
    return text;
}

std::string read_user_text_file(const std::filesystem::path& filename,
                                std::optional<std::string_view> encoding) {
    std::error_code ec;
    // The error_code form reports a missing or inaccessible path as false instead of throwing, so
    // both end in "missing file".
    if (!std::filesystem::is_regular_file(filename, ec)) throw UserError("missing file");
    // Always throws; the limit is shown in bytes and as MAX_USER_TEXT_FILE_BYTES >> 20 whole MiB,
    // which is 10 here.
    const auto too_large = [&](std::uint64_t size) {
        throw UserError(quote_text(os::path_utf8(filename)) +
                        " is too large: " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(MAX_USER_TEXT_FILE_BYTES) + " bytes (" +
                        std::to_string(MAX_USER_TEXT_FILE_BYTES >> 20) +
                        " MiB) a text file of settings may have");
    };
    std::string bytes;
    try {
        os::File file = os::File::open_read(filename);
        const std::uint64_t size = file.status().size;
        // The reported size is checked before reserve, so an oversized file is neither allocated
        // for nor read.
        if (size > MAX_USER_TEXT_FILE_BYTES) too_large(size);
        bytes.reserve(size);
        // Bounded while reading too: the file may grow meanwhile.
        char buffer[64 * 1024];
        while (const std::size_t count = file.read(buffer, sizeof buffer)) {
            bytes.append(buffer, count);
            // A file that grows while being read is stopped at most one 64 KiB chunk past the
            // limit. This UserError is not an OsError, so it passes the catch below unchanged.
            if (bytes.size() > MAX_USER_TEXT_FILE_BYTES) too_large(bytes.size());
        }
    } catch (const os::OsError&) {
        // A file that is there but cannot be read is no fault of its content:
        // the system's error stays the cause, so that it is reported as an
        // unexpected error with its stack.
        throw UserError("error reading file", std::current_exception());
    }
    // Decoding runs outside the try, so its errors reach the caller without the "error reading
    // file" wrapping.
    return decode_user_input_file_contents(filename, bytes, encoding);
}

}  // namespace brix::textfile
