// Help pages for the console the program writes to: laid out for the width
// of standard output as qv sees it (so the QV_STDOUT_* overrides apply) and
// written through qv's one writer, which tests can capture.
#pragma once

#include "brix/cmdline/parser/context.h"

namespace brix::cmdline {

// Help is never wider than this, whatever the console.
inline constexpr int MAX_CONSOLE_WIDTH = 112;

// Sets the formatter factory (MarkupHelpFormatter with an empty theme, at
// most the smaller of the console width and `max_console_width`, minus 2
// columns) and the help printer of `settings`. The console is measured only
// when a help page or usage line is laid out.
void use_console_help(parser::ContextSettings& settings, int max_console_width = MAX_CONSOLE_WIDTH);

}  // namespace brix::cmdline
