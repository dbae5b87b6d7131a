// Questions to the user on the console. Prompts show in quiet mode too. The
// answer is read from standard input; when the input ends before an answer
// comes, the question fails with a brix::UserError, and Ctrl+C while it
// waits throws brix::UserBreak (the program's Ctrl+C handler must be
// installed, as the main wrapper does).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brix/text/colored.h"
#include "qv/echo.h"

namespace qv {

struct UserInputOptions {
    Style style = brix::text::dark_yellow;  // of the prompt
    bool password = false;                  // the typing is not shown
};

// Shows "{msg}: " and returns the line the user types, without its line end.
std::string user_input(std::string_view msg, const UserInputOptions& options = {});

// Asks "{msg} (y/n): " until the answer is exactly "y" or "n" (any letter
// case) and returns whether it was "y". With a `default_answer` the label is
// "Y/n" or "y/N" and an empty answer gives that default.
bool ask_user(std::string_view msg, std::optional<bool> default_answer = std::nullopt);

}  // namespace qv
