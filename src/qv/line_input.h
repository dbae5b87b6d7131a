// Reading the user's answers from standard input one line at a time, with
// the terminal's echo switched off while a secret is typed.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace qv::detail {

// While it lives, what the user types at the terminal of standard input is
// not shown (POSIX: the terminal's ECHO flag; Windows: the console input mode
// without ENABLE_ECHO_INPUT). Nothing changes when standard input is not a
// terminal. The previous mode comes back when it goes, also when an error
// (Ctrl+C included) passes.
class HiddenTyping {
  public:
    HiddenTyping();
    ~HiddenTyping();
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

    // Whether typing is hidden, that is, standard input is a terminal.
    bool active() const { return saved_ != nullptr; }

  private:
    struct SavedMode;
    std::unique_ptr<SavedMode> saved_;
};

// One line of standard input without its line end ("\n" or "\r\n"). At the
// end of input it gives the text read so far, or nothing when there is none.
// Throws brix::UserBreak when Ctrl+C ends the wait, brix::UserError when
// standard input can't be read.
std::optional<std::string> read_input_line();

}  // namespace qv::detail
