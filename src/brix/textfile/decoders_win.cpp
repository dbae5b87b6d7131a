// Code pages through MultiByteToWideChar, and the ANSI code page.
#include <windows.h>

#include <charconv>
#include <string_view>

#include "brix/textfile/decoders.h"

namespace brix::textfile::detail {

namespace {

// The Windows code page of a canonical name, or 0.
UINT code_page_number(const std::string& canonical) {
    // Parses the whole view as a decimal UINT. An empty view, a sign, trailing non-digits or
    // overflow give 0, so "cp" alone or "cp12a" map to no code page.
    const auto number = [](std::string_view digits) -> UINT {
        UINT n = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        return error == std::errc() && end == digits.data() + digits.size() ? n : 0;
    };
    const std::string_view name = canonical;
    if (name.starts_with("cp")) return number(name.substr(2));
    if (name.starts_with("iso8859-")) {
        const UINT part = number(name.substr(8));
        // ISO 8859 parts 1 to 16 sit at 28590 plus the part, so "iso8859-2" gives 28592. Any other
        // part gives 0.
        return part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    struct Named {
        std::string_view name;
        UINT code_page;
    };
    constexpr Named named[] = {{"koi8-r", 20866}, {"koi8-u", 21866}, {"shift-jis", 932},
                               {"euc-jp", 20932}, {"gbk", 936},      {"gb2312", 936},
                               {"big5", 950},     {"euc-kr", 949},   {"mac-roman", 10000}};
    for (const auto& entry : named)
        if (entry.name == name) return entry.code_page;
    return 0;
}

// The UTF-8 form of `bytes` in `code_page`, or nothing when some byte does not fit.
std::optional<std::string> convert(std::string_view bytes, UINT code_page) {
    // Windows rejects a zero-length input to MultiByteToWideChar, and the size check below reads 0
    // as failure, so empty input is answered here.
    if (bytes.empty()) return std::string();
    const int size = static_cast<int>(bytes.size());
    // Two passes. The first, with no buffer, only counts UTF-16 units, and MB_ERR_INVALID_CHARS
    // makes any byte with no mapping fail the count with 0.
    const int wide_size =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide_size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                        wide_size);
    // The same two-pass pattern, from UTF-16 to UTF-8. Passing wide_size rather than -1 means no
    // terminator is expected or written.
    const int utf8_size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace

bool code_page_available(const std::string& canonical) {
    const UINT code_page = code_page_number(canonical);
    return code_page != 0 && IsValidCodePage(code_page);
}

std::optional<DecodeFailure> decode_code_page(std::string_view bytes, const std::string& canonical,
                                              std::string& out) {
    const UINT code_page = code_page_number(canonical);
    // The whole input converts in one go and is appended only on success, so a failure leaves out
    // untouched before the byte-wise retry.
    if (auto text = convert(bytes, code_page)) {
        out += *text;
        return std::nullopt;
    }
    // The whole conversion failed; find the first byte that fails on its own
    // (exact for single-byte code pages, the common case).
    CPINFO info{};
    // In a single-byte code page every byte is one character, so converting byte by byte finds the
    // first bad byte exactly and leaves in out the text before it, from which decode_strict
    // computes line and column. In other code pages a lone byte may be part of a character, so
    // position 0 is reported.
    if (GetCPInfo(code_page, &info) && info.MaxCharSize == 1) {
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            if (auto one = convert(bytes.substr(at, 1), code_page)) {
                out += *one;
                continue;
            }
            return DecodeFailure{at, "invalid or undefined byte"};
        }
    }
    return DecodeFailure{0, "invalid or undefined byte sequence"};
}

std::string system_codeset() {
    // GetACP gives the ANSI code page number: 1252 becomes "cp1252", which lookup_encoding
    // resolves through its "cp" rule.
    return "cp" + std::to_string(GetACP());
}

}  // namespace brix::textfile::detail
