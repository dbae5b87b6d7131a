// Text files written by users with whatever editor they have: decoded
// without asking for the encoding, line ends brought to LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brix::textfile {

// The largest file read_user_text_file reads. Settings files are far
// smaller; decoding and parsing a larger one would take seconds and many
// times its size in memory.
inline constexpr std::uint64_t MAX_USER_TEXT_FILE_BYTES = 10 * 1024 * 1024;

// The text of `filename`, decoded by decode_user_input_file_contents.
// Throws brix::UserError "missing file" when it is not an existing regular
// file, "'{filename}' is too large: ..." (naming its size and the limit)
// for one of more than MAX_USER_TEXT_FILE_BYTES, which is not read, "error
// reading file" with the system's error (brix::os::OsError) as its cause
// when it can't be read, and the decoding errors below.
std::string read_user_text_file(const std::filesystem::path& filename,
                                std::optional<std::string_view> encoding = std::nullopt);

// `bytes` as text with LF line ends. The encoding is, in this order:
//  1. `encoding` when given (errors inside "while decoding with {encoding} encoding");
//  2. the one a byte-order mark or zero-byte pattern shows (detect_encoding_and_bom);
//  3. for a ".xml" file, the one its XML declaration names (errors inside
//     "while decoding with encoding {name} from XML header");
//  4. inside "while decoding with unknown encoding": ASCII; UTF-8 first for
//     ".xml", ".yaml" and ".json"; UTF-8, unless `system_encoding` is
//     "cp1250" and the cp1250 reading shows only Polish letters beyond ASCII
//     (or UTF-8 fails); and last the system encoding, strictly, inside
//     "while decoding with system default encoding {system_encoding}".
// Only the suffix of `filename` is used. `system_encoding` defaults to
// system_encoding(). Mixed line ends throw UnambiguousNewlines.
std::string decode_user_input_file_contents(
    const std::filesystem::path& filename, std::string_view bytes,
    std::optional<std::string_view> encoding = std::nullopt,
    std::optional<std::string_view> system_encoding = std::nullopt);

}  // namespace brix::textfile
