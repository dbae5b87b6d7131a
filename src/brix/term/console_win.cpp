// The Windows console: modes are read and set through the console device
// files, so that a redirected standard stream still reaches the console.
//
// Our headers come first: windows.h defines the console constants as macros,
// which would otherwise rewrite the declarations of the same names.
#include "brix/term/console.h"
#include "brix/term/stream_table.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // libstdc++ for mingw-w64 defines it already
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace brix::term {

namespace {

std::system_error last_error(const std::string& what) {
    return std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// A console device opened for one query, closed on every path. Both the
// mode query and the mode change need read access, so it is opened for
// reading and writing.
class ConsoleDevice {
  public:
    explicit ConsoleDevice(const detail::Stream& stream) {
        handle_ =
            ::CreateFileA(stream.console_file, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            throw last_error(std::string("cannot open console device ") + stream.console_file +
                             " for " + std::string(stream.name));
    }
    ~ConsoleDevice() { ::CloseHandle(handle_); }
    ConsoleDevice(const ConsoleDevice&) = delete;
    ConsoleDevice& operator=(const ConsoleDevice&) = delete;

    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Modes to set again when the process exits, in the order they were changed,
// and the console's output code page as it was before init() changed it.
struct ExitRestores {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::uint32_t>> modes;
    UINT output_code_page = 0;
    bool registered = false;
};

ExitRestores& exit_restores() {
    // Made before the exit action is registered, so it outlives that action.
    static ExitRestores restores;
    return restores;
}

void restore_modes_at_exit() {
    auto& restores = exit_restores();
    std::lock_guard lock(restores.mutex);
    // Undo the latest change first, so the earliest mode read wins.
    for (auto it = restores.modes.rbegin(); it != restores.modes.rend(); ++it) {
        try {
            set_console_mode(it->first, it->second);
        } catch (const std::system_error&) {
            // The console may be gone at exit; there is nothing left to restore then.
        }
    }
    restores.modes.clear();
    if (restores.output_code_page != 0) ::SetConsoleOutputCP(restores.output_code_page);
    restores.output_code_page = 0;
}

// Call with the mutex held.
void register_exit_action(ExitRestores& restores) {
    if (!restores.registered) {
        std::atexit(restore_modes_at_exit);
        restores.registered = true;
    }
}

void restore_at_exit(std::string_view stream, std::uint32_t mode) {
    auto& restores = exit_restores();
    std::lock_guard lock(restores.mutex);
    restores.modes.emplace_back(std::string(stream), mode);
    register_exit_action(restores);
}

// The program writes UTF-8. The console shows bytes in its output code page,
// which it shares with the shell that started the program, so the page is
// set back at exit.
void use_utf8_output() {
    const UINT current = ::GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;  // no console, or UTF-8 already
    if (!::SetConsoleOutputCP(CP_UTF8)) return;
    auto& restores = exit_restores();
    std::lock_guard lock(restores.mutex);
    if (restores.output_code_page == 0) restores.output_code_page = current;
    register_exit_action(restores);
}

// The visible window of the first of stdout, stderr that is a console.
bool console_window(SMALL_RECT& window) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    for (DWORD handle : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (::GetConsoleScreenBufferInfo(::GetStdHandle(handle), &info)) {
            window = info.srWindow;
            return true;
        }
    }
    return false;
}

// A positive whole number in the environment variable `name`, or `fallback`.
int env_size(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 100000 ? static_cast<int>(value)
                                                                      : fallback;
}

}  // namespace

int width() {
    SMALL_RECT window{};
    return console_window(window) ? window.Right - window.Left + 1 : env_size("COLUMNS", 80);
}

int height() {
    SMALL_RECT window{};
    return console_window(window) ? window.Bottom - window.Top + 1 : env_size("LINES", 24);
}

// A console, not any character device: _isatty also holds for NUL, and a
// program whose output goes there must not draw progress bars into it.
bool is_terminal(std::string_view stream) {
    const auto handle =
        reinterpret_cast<HANDLE>(::_get_osfhandle(detail::stream_by_name(stream).fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// A failed query is an error rather than mode 0: update_console_mode would
// otherwise clear every other bit of the console's mode.
std::uint32_t get_console_mode(std::string_view stream) {
    ConsoleDevice device(detail::stream_by_name(stream));
    DWORD mode = 0;
    if (!::GetConsoleMode(device.handle(), &mode))
        throw last_error("cannot read the console mode of " + std::string(stream));
    return mode;
}

void set_console_mode(std::string_view stream, std::uint32_t mode) {
    ConsoleDevice device(detail::stream_by_name(stream));
    if (!::SetConsoleMode(device.handle(), mode))
        throw last_error("cannot set the console mode of " + std::string(stream) + " to " +
                         std::to_string(mode));
}

void update_console_mode(std::string_view stream, std::uint32_t flags, std::uint32_t mask) {
    const std::uint32_t current = get_console_mode(stream);
    const auto updated = updated_console_mode(current, flags, mask);
    if (!updated) return;
    set_console_mode(stream, *updated);
    restore_at_exit(stream, current);
}

void set_console_stream_mode(std::string_view stream, const ConsoleStreamMode& mode) {
    const std::uint32_t bits = console_stream_mode(mode);
    const auto& s = detail::stream_by_name(stream);
    if (!::SetConsoleMode(::GetStdHandle(static_cast<DWORD>(s.win_const)), bits))
        throw last_error("cannot set the console mode of " + std::string(stream) + " to " +
                         std::to_string(bits));
}

void init() {
    if (!is_terminal("stdout") && !is_terminal("stderr")) return;
    use_utf8_output();
    // Standard output and error share one console device, so switching it
    // through stdout also serves a terminal on stderr alone.
    try {
        update_console_mode("stdout", ENABLE_VIRTUAL_TERMINAL_PROCESSING,
                            ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    } catch (const std::system_error&) {
        // A console without virtual-terminal processing shows the sequences
        // as text; that is no reason to stop the program.
    }
}

}  // namespace brix::term
