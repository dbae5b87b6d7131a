// POSIX terminals interpret the control sequences natively and have no
// console modes: the mode functions report that or do nothing.
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "brix/term/console.h"
#include "brix/term/stream_table.h"

namespace brix::term {

namespace {

// The window size of the first of stdout, stderr that is a terminal.
bool terminal_size(winsize& size) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) return true;
    }
    return false;
}

// A positive whole number in the environment variable `name`, or `fallback`.
int env_size(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text) return fallback;
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value <= 0) return fallback;
    return value;
}

}  // namespace

int width() {
    winsize size{};
    return terminal_size(size) ? size.ws_col : env_size("COLUMNS", 80);
}

int height() {
    winsize size{};
    return terminal_size(size) ? size.ws_row : env_size("LINES", 24);
}

bool is_terminal(std::string_view stream) {
    return ::isatty(detail::stream_by_name(stream).fd) == 1;
}

std::uint32_t get_console_mode(std::string_view stream) {
    const auto& s = detail::stream_by_name(stream);
    throw std::system_error(
        std::make_error_code(std::errc::not_supported),
        "cannot read the console mode of " + std::string(s.name) + ": no console API");
}

void set_console_mode(std::string_view stream, std::uint32_t) {
    detail::stream_by_name(stream);
}

void update_console_mode(std::string_view stream, std::uint32_t, std::uint32_t) {
    detail::stream_by_name(stream);
}

void set_console_stream_mode(std::string_view stream, const ConsoleStreamMode& mode) {
    detail::stream_by_name(stream);
    console_stream_mode(mode);
}

void init() {}

}  // namespace brix::term
