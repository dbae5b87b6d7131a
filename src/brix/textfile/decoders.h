// Inside the module: the decoders behind decode_bytes. Each appends the
// UTF-8 form of `bytes` to `out` and, when the bytes don't fit, stops at the
// first that doesn't and says where and why; `out` then holds the text
// before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brix::textfile::detail {

struct DecodeFailure {
    std::size_t position = 0;  // byte offset of the first byte that does not fit
    std::string reason;        // "invalid start byte", "truncated data", ...
};

// Our own: UTF-8 (a mark is kept as U+FEFF), UTF-16 and UTF-32 in either
// byte order, ASCII, ISO 8859-1.
std::optional<DecodeFailure> decode_utf8(std::string_view bytes, std::string& out);
std::optional<DecodeFailure> decode_utf16(std::string_view bytes, bool big_endian,
                                          std::string& out);
std::optional<DecodeFailure> decode_utf32(std::string_view bytes, bool big_endian,
                                          std::string& out);
std::optional<DecodeFailure> decode_ascii(std::string_view bytes, std::string& out);
void decode_latin1(std::string_view bytes, std::string& out);

// The platform's (iconv on POSIX, MultiByteToWideChar on Windows): other
// code pages by their canonical name ("cp1250", "iso8859-2", "koi8-r").
bool code_page_available(const std::string& canonical);
std::optional<DecodeFailure> decode_code_page(std::string_view bytes, const std::string& canonical,
                                              std::string& out);

// The platform's name of its preferred encoding ("UTF-8", "ANSI_X3.4-1968", "cp1252").
std::string system_codeset();

}  // namespace brix::textfile::detail
