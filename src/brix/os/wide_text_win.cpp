/*
 * Converts between UTF-8 and UTF-16 with the Windows code-page calls, and turns paths into the
 * prefixed long form that the wide file calls accept. to_wide, to_utf8 and the one-argument
 * long_path each call the system twice: first with no buffer to learn the length, then to fill a
 * string of exactly that size. long_path turns separators into backslashes, makes the path
 * absolute and adds the "\\?\" or "\\?\UNC\" prefix, which strip_long_prefix takes off again.
 */
#include "brix/os/wide_text_win.h"

#include <windows.h>

#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"

namespace brix::os {

std::wstring to_wide(std::string_view utf8) {
    // Empty text returns early, since a zero input length to the conversion call would count as a
    // failure and throw.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) throw_os_error("cannot convert the name", utf8_path(utf8));
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    // Unlike to_wide, a failed length query gives an empty string rather than an exception.
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring long_path(const std::filesystem::path& path) {
    std::wstring text = path.native();
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    // An already prefixed path gets only the separator change; it is taken as absolute and not
    // passed to GetFullPathNameW.
    if (text.rfind(L"\\\\?\\", 0) == 0) return text;
    // With no buffer, the call returns the size needed including the terminating NUL.
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0) throw_os_error("cannot make the path absolute", path);
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    // On success the second call returns the length without the NUL, so anything at or above
    // `needed` means the buffer did not fit.
    if (length == 0 || length >= needed) throw_os_error("cannot make the path absolute", path);
    full.resize(length);
    // A network path "\\server\share\x" loses its two leading backslashes and becomes
    // "\\?\UNC\server\share\x".
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring long_path(const std::filesystem::path& path, std::string_view name) {
    std::wstring base = long_path(path);
    // A separator is added only when the base lacks one; a drive root such as "\\?\C:\" already
    // ends in one.
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    return base + to_wide(name);
}

std::filesystem::path strip_long_prefix(std::wstring path) {
    // The longer prefix is tested first because "\\?\UNC\" also begins with "\\?\"; 8 and 4 are
    // the prefixes' lengths.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace brix::os
