// Text encodings: names, byte-order marks, strict decoding to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brix::textfile {

// The canonical lower-case name of an encoding ("utf-8", "utf-8-sig",
// "utf-16", "utf-16-le", "iso8859-1", "cp1250", "ascii", ...), or nothing
// when neither our own alias table nor the system knows it. Case, blanks,
// "-" and "_" don't matter: "UTF8", "latin-1", "Windows 1250" are known.
// Found names are remembered for the life of the process.
std::optional<std::string> lookup_encoding(std::string_view name);

// `name` with a final word "bom" (any case, as a whole word, maybe followed
// by blanks) replaced by "sig": "UTF-8 BOM" gives "UTF-8 sig"; "utf8bom"
// stays.
std::string fixed_bom_encoding_name(std::string_view name);

// `bytes` decoded with `encoding` into UTF-8, strictly (no replacement).
// "utf-8-sig" requires and drops a UTF-8 mark; "utf-16" and "utf-32" follow a
// byte-order mark if there is one (dropping it) and are little-endian
// without. Throws UserLookupError "unknown encoding: '{encoding}'",
// UserDecodeError "missing expected BOM required by encoding '{encoding}'",
// or UserDecodeError with the decoder's description of the failure (byte,
// position, line and column).
std::string decode_bytes(std::string_view bytes, std::string_view encoding);

// True when every byte is below 0x80.
bool is_ascii(std::string_view bytes);

// The encoding that a byte-order mark or a zero-byte pattern at the start of
// `bytes` shows, tried in the order UTF-32-BE, UTF-32-LE, UTF-16-BE,
// UTF-16-LE, UTF-8, each by its mark first and then by its pattern (X is any
// byte but a line feed): 00 00 X X, X X 00 00, 00 X, X 00, none for UTF-8.
// Gives the encoding's name and the mark's bytes (empty when the pattern
// matched), or nothing.
struct DetectedEncoding {
    std::string encoding;
    std::string bom;
};
std::optional<DetectedEncoding> detect_encoding_and_bom(std::string_view bytes);

// `bytes` after the mark, decoded with what detect_encoding_and_bom finds, or
// nothing when it finds nothing. Throws UserDecodeError when the bytes don't
// fit that encoding.
std::optional<std::string> decode_if_utf_encoding(std::string_view bytes);

// The system's preferred encoding, as a canonical name where the table knows
// it: on POSIX the codeset of the user's locale (LC_ALL, LC_CTYPE, LANG),
// "ascii" for the C locale; on Windows the ANSI code page ("cp1250").
std::string system_encoding();

}  // namespace brix::textfile
