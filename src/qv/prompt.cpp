#include "qv/prompt.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "brix/errors/user_error.h"
#include "qv/line_input.h"

namespace qv {
namespace {

// Ends the prompt's line where the terminal did not: the report of an error
// or the next message then starts on a line of its own.
void end_prompt_line() {
    echo({}, {.force = true, .style = Style()});
}

// Shows `prompt` and leaves the cursor after it, reads the answer, and has
// the next echo start a new, indented line.
std::string ask(std::string_view question, std::string_view prompt, const Style& style,
                bool hidden) {
    std::optional<detail::HiddenTyping> hiding;
    // Hidden before the prompt shows, so that nothing typed after it is echoed.
    if (hidden) hiding.emplace();
    echo({std::string(prompt)}, {.end = "", .force = true, .style = style});
    std::optional<std::string> answer;
    try {
        answer = detail::read_input_line();
    } catch (...) {
        end_prompt_line();
        throw;
    }
    if (!answer) {
        end_prompt_line();
        throw brix::UserError("Standard input ended while waiting for an answer to: " +
                              std::string(question));
    }
    if (hiding && hiding->active()) {
        // The terminal did not show the Enter either.
        end_prompt_line();
    } else {
        EchoState& state = get_thread_local_echo_state();
        std::lock_guard lock(state.mutex());
        state.indent_next_line = true;
    }
    return *answer;
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string user_input(std::string_view msg, const UserInputOptions& options) {
    return ask(msg, std::string(msg) + ": ", options.style, options.password);
}

bool ask_user(std::string_view msg, std::optional<bool> default_answer) {
    const char* label = !default_answer ? "y/n" : *default_answer ? "Y/n" : "y/N";
    const std::string prompt = std::string(msg) + " (" + brix::text::dark_yellow(label) + "): ";
    for (;;) {
        const std::string answer = lower_case(ask(msg, prompt, default_style, false));
        if (answer == "y") return true;
        if (answer == "n") return false;
        if (answer.empty() && default_answer) return *default_answer;
    }
}

}  // namespace qv
