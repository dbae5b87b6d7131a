/*
 * Installs a help formatter factory that measures the console only when help is laid out, and a
 * help printer that writes through qv.
 */
#include "brix/cmdline/console_help.h"

#include <algorithm>
#include <memory>

#include "brix/cmdline/markup_help_formatter.h"
#include "brix/text/strip_ansi.h"
#include "qv/output.h"
#include "qv/terminal.h"

namespace brix::cmdline {

void use_console_help(parser::ContextSettings& settings, int max_console_width) {
    settings.formatter_factory = [max_console_width](std::optional<int>, std::optional<int>) {
        const int columns = qv::stdout_columns();
        // With the default maximum of 112, a 200-column console gives a width of min(200, 112) - 2
        // = 110, and an 80-column one gives 78.
        return std::make_unique<MarkupHelpFormatter>(Map{}, columns,
                                                     std::min(columns, max_console_width) - 2);
    };
    settings.help_printer = [](const std::string& text, std::optional<bool> color) {
        qv::print_chunk((color == false ? text::strip_ansi(text) : text) + "\n");
    };
}

}  // namespace brix::cmdline
