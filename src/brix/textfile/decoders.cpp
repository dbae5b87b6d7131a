/*
 * Decodes UTF-8, UTF-16, UTF-32, ASCII and ISO 8859-1 bytes into UTF-8 text appended to the
 * caller's string. Each decoder stops at the first byte that does not fit and reports its offset
 * and a fixed reason. UTF-8 is checked with text::next_code_point and copied byte for byte. The
 * wider forms read code units through `unit` and re-encode each code point with text::append_utf8.
 * `utf8_reason` only runs after next_code_point has rejected a sequence.
 */
#include "brix/textfile/decoders.h"

#include "brix/text/utf8.h"

namespace brix::textfile::detail {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Why the UTF-8 sequence at the start of `bytes` is not valid.
std::string utf8_reason(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    // 0xC0 and 0xC1 only start overlong two-byte forms, and 0xF5 or above would go beyond
    // U+10FFFF.
    if (is_continuation(first) || first >= 0xF5 || first == 0xC0 || first == 0xC1)
        return "invalid start byte";
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    // A short tail made only of continuation bytes means the data stopped mid-sequence: "\xE2\x82"
    // at the end gives "unexpected end of data", while "\xE2\x41" gives "invalid continuation
    // byte". Full-length overlong or surrogate forms also fall through to the latter.
    if (bytes.size() < length) {
        bool cut = true;
        for (std::size_t i = 1; i < bytes.size(); ++i)
            cut = cut && is_continuation(static_cast<unsigned char>(bytes[i]));
        if (cut) return "unexpected end of data";
    }
    return "invalid continuation byte";
}

// The unit of `width` bytes at `at`, in the given byte order.
char32_t unit(std::string_view bytes, std::size_t at, std::size_t width, bool big_endian) {
    char32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Builds the value most significant byte first; little-endian reads from index width-1
        // down, so bytes 34 12 give 0x1234.
        const auto byte = static_cast<unsigned char>(bytes[at + (big_endian ? i : width - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

}  // namespace

std::optional<DecodeFailure> decode_utf8(std::string_view bytes, std::string& out) {
    // Reserves on top of the existing size because the decoders append to `out`.
    out.reserve(out.size() + bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII are the common case: copy them without decoding.
        std::size_t ascii_end = at;
        while (ascii_end < bytes.size() && static_cast<unsigned char>(bytes[ascii_end]) < 0x80)
            ++ascii_end;
        out.append(bytes.substr(at, ascii_end - at));
        at = ascii_end;
        if (at == bytes.size()) break;
        const auto [cp, length] = text::next_code_point(bytes.substr(at));
        // The position is an absolute offset, and `out` already holds everything before it.
        if (length == 0) return DecodeFailure{at, utf8_reason(bytes.substr(at))};
        out.append(bytes.substr(at, length));
        at += length;
    }
    return std::nullopt;
}

std::optional<DecodeFailure> decode_utf16(std::string_view bytes, bool big_endian,
                                          std::string& out) {
    std::size_t at = 0;
    for (; at + 2 <= bytes.size(); at += 2) {
        char32_t cp = unit(bytes, at, 2, big_endian);
        // A low surrogate with no high surrogate before it.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return DecodeFailure{at, "illegal encoding"};
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs a following unit; the failure points at the high surrogate.
            if (at + 4 > bytes.size()) return DecodeFailure{at, "unexpected end of data"};
            const char32_t low = unit(bytes, at + 2, 2, big_endian);
            if (low < 0xDC00 || low > 0xDFFF) return DecodeFailure{at, "illegal UTF-16 surrogate"};
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            // Together with the loop's own step, this skips both units of the pair.
            at += 2;
        }
        text::append_utf8(cp, out);
    }
    // One odd byte is left over.
    if (at < bytes.size()) return DecodeFailure{at, "truncated data"};
    return std::nullopt;
}

std::optional<DecodeFailure> decode_utf32(std::string_view bytes, bool big_endian,
                                          std::string& out) {
    std::size_t at = 0;
    for (; at + 4 <= bytes.size(); at += 4) {
        const char32_t cp = unit(bytes, at, 4, big_endian);
        // These two checks keep append_utf8's precondition.
        if (cp > 0x10FFFF) return DecodeFailure{at, "code point not in range(0x110000)"};
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return DecodeFailure{at, "code point in surrogate code point range(0xd800, 0xe000)"};
        text::append_utf8(cp, out);
    }
    // One to three bytes are left over, too few for a unit.
    if (at < bytes.size()) return DecodeFailure{at, "truncated data"};
    return std::nullopt;
}

std::optional<DecodeFailure> decode_ascii(std::string_view bytes, std::string& out) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // The first byte with its high bit set stops decoding, and `out` keeps the ASCII before
        // it.
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return DecodeFailure{at, "ordinal not in range(128)"};
        out += bytes[at];
    }
    return std::nullopt;
}

void decode_latin1(std::string_view bytes, std::string& out) {
    // Each byte is its own code point, U+0000 to U+00FF, so decoding cannot fail. The cast through
    // unsigned char stops bytes 0x80 and above from becoming negative.
    for (char byte : bytes) text::append_utf8(static_cast<unsigned char>(byte), out);
}

}  // namespace brix::textfile::detail
