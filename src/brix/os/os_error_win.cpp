/*
 * Maps Windows error codes to text, to system-category error codes, and to the not-found,
 * already-exists and disk-full tests.
 */
#include <windows.h>

#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"

namespace brix::os {

int last_error() {
    return static_cast<int>(GetLastError());
}

std::string error_reason(int err) {
    wchar_t* text = nullptr;
    // FormatMessageW allocates the buffer itself, freed below with LocalFree. When the system has
    // no text for the code, the reason falls back to "system error <number>".
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(err), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text) return "system error " + std::to_string(err);
    std::wstring message(text, length);
    LocalFree(text);
    // The system's texts end with a full stop and a line break.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return to_utf8(message);
}

std::error_code error_code_of(int err) {
    return {err, std::system_category()};
}

bool is_not_found(int err) {
    // Invalid names and unreachable network paths also count as absent, so try_file_status returns
    // nothing for them instead of throwing.
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
           err == ERROR_INVALID_NAME || err == ERROR_BAD_NETPATH;
}

bool is_already_exists(int err) {
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

bool is_disk_full(int err) {
    // ERROR_DISK_QUOTA_EXCEEDED, which not every SDK names.
    constexpr int DISK_QUOTA_EXCEEDED = 1295;
    return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL || err == DISK_QUOTA_EXCEEDED;
}

}  // namespace brix::os
