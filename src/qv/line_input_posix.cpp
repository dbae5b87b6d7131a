#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "brix/errors/interrupt.h"
#include "brix/errors/user_error.h"
#include "brix/os/eintr_posix.h"
#include "brix/os/os_error.h"
#include "qv/line_input.h"

namespace qv::detail {
namespace {

int set_attributes(int when, const termios& attributes) {
    return brix::os::retry_on_eintr([&] { return ::tcsetattr(STDIN_FILENO, when, &attributes); });
}

}  // namespace

struct HiddenTyping::SavedMode {
    termios attributes;
};

HiddenTyping::HiddenTyping() {
    termios current{};
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &current) != 0) return;
    termios hidden = current;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Flushing drops what was typed ahead while it was still shown.
    if (set_attributes(TCSAFLUSH, hidden) != 0) return;
    saved_ = std::make_unique<SavedMode>(SavedMode{current});
}

HiddenTyping::~HiddenTyping() {
    if (saved_) set_attributes(TCSANOW, saved_->attributes);
}

std::optional<std::string> read_input_line() {
    std::string line;
    for (;;) {
        // The Ctrl+C handler does not restart reads, so a pressed Ctrl+C
        // ends the wait with EINTR and is seen here.
        brix::check_interrupt();
        char c = 0;
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count == 1) {
            if (c == '\n') break;
            line += c;
        } else if (count == 0) {
            if (line.empty()) return std::nullopt;
            break;
        } else if (errno != EINTR) {
            throw brix::UserError("Cannot read the answer from standard input: " +
                                  brix::os::error_reason(errno));
        }
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

}  // namespace qv::detail
