// The program's front: the top-level group `valdex`, the run function and
// the entry.
#pragma once

#include <string>
#include <vector>

#include "brix/cmdline/group.h"
#include "brix/handling/exception_handler.h"

namespace valdex::cli {

// The top-level group, made on first use with the program's settings.
brix::cmdline::Group& valdex_group();

// The failure hook of the group, its commands and the main wrapper: logs the
// failure on `valdex.exception`, then leaves it to handle_user_error.
brix::handling::ExceptionHandler exception_hook();

// Parses `args` (the command line after the program path) and runs the
// command under the main wrapper; returns the exit status.
int run_valdex(const std::vector<std::string>& args);

// Registers the commands and runs the program; returns the exit status.
int main(int argc, char** argv);

}  // namespace valdex::cli
