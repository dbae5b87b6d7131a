/*
 * Converts UTF-8 to a Windows code page in two passes: UTF-8 to UTF-16, then UTF-16 to the code
 * page. Each pass is sized by a first call with no buffer, and only the code page number is kept.
 */
#include <windows.h>

#include <cctype>

#include "brix/errors/error.h"
#include "brix/logging/text_encoder.h"

namespace brix::logging {

// Windows converts through code pages: "cp1250", "windows-1252", "latin-1".
struct TextEncoder::State {
    UINT code_page;
};

namespace {

// Case is ignored. "Latin-1" and "ISO-8859-1" give 28591, and "cp1250" and "windows-1252" give
// their digits. Anything else gives 0, which the constructor rejects.
UINT code_page_of(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "latin-1" || name == "latin1" || name == "iso-8859-1") return 28591;
    for (std::string_view prefix : {"cp", "windows-"}) {
        if (name.starts_with(prefix)) {
            const std::string digits = name.substr(prefix.size());
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
                return static_cast<UINT>(std::stoul(digits));
            }
        }
    }
    return 0;
}

}  // namespace

TextEncoder::TextEncoder(const std::string& encoding) : encoding_(encoding) {
    const UINT code_page = code_page_of(encoding);
    CPINFO info;
    // GetCPInfo fails for a code page the system does not have, so such a name is refused here as
    // well.
    if (code_page == 0 || !::GetCPInfo(code_page, &info)) {
        throw brix::ValueError("unknown encoding " + brix::quote_text(encoding));
    }
    state_ = std::make_unique<State>(State{code_page});
}

TextEncoder::~TextEncoder() = default;

std::string TextEncoder::encode(std::string_view text) {
    // An empty text would give wide_size 0, which below means invalid UTF-8.
    if (text.empty()) return {};
    const int wide_size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), wide_size);
    // WC_NO_BEST_FIT_CHARS stops lookalike substitutions, so any character without an exact form
    // sets used_default.
    BOOL used_default = FALSE;
    const int size = ::WideCharToMultiByte(state_->code_page, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           wide_size, nullptr, 0, nullptr, &used_default);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(state_->code_page, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size,
                          out.data(), size, nullptr, &used_default);
    // wide_size is 0 when the text is not valid UTF-8, since MB_ERR_INVALID_CHARS makes the first
    // conversion fail.
    if (wide_size == 0 || used_default) {
        throw brix::ValueError("cannot encode the text as " + brix::quote_text(encoding_));
    }
    return out;
}

}  // namespace brix::logging
