// Our headers come first: windows.h defines macros that could rewrite names
// in them.
#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/os/os_error.h"
#include "brix/os/wide_text_win.h"
#include "qv/line_input.h"

#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 defines it already
#define NOMINMAX
#endif
#include <windows.h>

namespace qv::detail {
namespace {

[[noreturn]] void throw_read_error() {
    throw brix::UserError("Cannot read the answer from standard input: " +
                          brix::os::error_reason(brix::os::last_error()));
}

// Ctrl+C makes a console read return at once, while the Ctrl+C handler runs
// on a thread of its own: give that thread a moment to set the flag.
void wait_for_interrupt_flag() {
    for (int i = 0; i < 20 && !brix::interrupt_requested(); ++i) ::Sleep(5);
    brix::check_interrupt();
}

// A line typed at the console, UTF-16 decoded; nothing at the end of input
// (Ctrl+Z at the start of a line).
std::optional<std::string> read_console_line(HANDLE input) {
    std::wstring line;
    for (;;) {
        brix::check_interrupt();
        wchar_t buffer[256];
        DWORD count = 0;
        ::SetLastError(ERROR_SUCCESS);
        const BOOL ok = ::ReadConsoleW(input, buffer, 256, &count, nullptr);
        if (!ok && ::GetLastError() != ERROR_OPERATION_ABORTED) throw_read_error();
        if (count == 0) {
            if (::GetLastError() == ERROR_OPERATION_ABORTED) {
                wait_for_interrupt_flag();
                continue;
            }
            break;
        }
        line.append(buffer, count);
        if (line.ends_with(L'\n')) break;
    }
    if (line.starts_with(L'\x1a') || line.empty()) return std::nullopt;
    if (line.ends_with(L'\n')) line.pop_back();
    if (line.ends_with(L'\r')) line.pop_back();
    return brix::os::to_utf8(line);
}

// A line of redirected input, read byte by byte so nothing after it is taken.
std::optional<std::string> read_file_line(HANDLE input) {
    std::string line;
    for (;;) {
        brix::check_interrupt();
        char c = 0;
        DWORD count = 0;
        if (!::ReadFile(input, &c, 1, &count, nullptr)) {
            // A pipe whose writer has gone is the end of input.
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                count = 0;
            else
                throw_read_error();
        }
        if (count == 0) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        line += c;
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

}  // namespace

struct HiddenTyping::SavedMode {
    HANDLE input;
    DWORD mode;
};

HiddenTyping::HiddenTyping() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode))
        return;
    if (!::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) return;
    saved_ = std::make_unique<SavedMode>(SavedMode{input, mode});
}

HiddenTyping::~HiddenTyping() {
    if (saved_) ::SetConsoleMode(saved_->input, saved_->mode);
}

std::optional<std::string> read_input_line() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) throw_read_error();
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode)) return read_console_line(input);
    return read_file_line(input);
}

}  // namespace qv::detail
