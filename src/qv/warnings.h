// The program's warnings: each has a category and the place in the code it
// concerns, and all are shown on standard error in one style.
#pragma once

#include <ostream>
#include <source_location>
#include <string>
#include <string_view>

namespace qv {

enum class WarningCategory {
    User,         // something the user may want to change
    Deprecation,  // a feature that will go away
    Runtime,      // doubtful behaviour met while running
};

// "User warning", "Deprecation warning", "Runtime warning".
std::string_view warning_category_text(WarningCategory category);

struct Warning {
    std::string message;
    WarningCategory category = WarningCategory::User;
    std::string file;   // the source file the warning concerns
    unsigned line = 0;  // and its line
};

// Writes `warning` as one line "{file}:{line}: {category}: {message}", the
// location in dark gray and the message in yellow, to `stream` (nullptr:
// standard error through the console writer).
void show_warning(const Warning& warning, std::ostream* stream = nullptr);

// Issues a warning about the code at `where` (by default the caller's) and
// shows it on standard error.
void issue_warning(std::string message, WarningCategory category = WarningCategory::User,
                   std::source_location where = std::source_location::current());

}  // namespace qv
