// Errors and warnings of the console module, reported in one style.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "brix/errors/user_error.h"

namespace qv {

// Logs `message` at error level on the logger "qv" (without a stack, as the
// user can mend it) and returns a brix::UserError with that message.
brix::UserError logged_user_error(std::string message);

// Shows a warning on standard error as "{file}:{line}: User warning: {message}",
// the location in dark gray and the message in yellow.
void show_warning(std::string_view message,
                  std::source_location where = std::source_location::current());

}  // namespace qv
