/*
 * Prints messages. echo masks the values and joins them, then locks the chosen EchoState and
 * prints the message line by line. Each line gets its tabs expanded, the indent prefix when it
 * starts a new line, and the style applied to the line without its line break. The state's
 * indent_next_line flag carries across calls, so output without a final line break is continued by
 * the next echo.
 */
#include "qv/echo.h"

#include "brix/errors/error.h"
#include "brix/runmode/debug_ctx.h"
#include "brix/text/lines.h"
#include "brix/value/hide_confidential.h"
#include "qv/echo_indent.h"
#include "qv/line_tools.h"
#include "qv/output.h"
#include "qv/terminal.h"

namespace qv {

EchoState::EchoState(PrefixFunction prefix, ChunkPrinter printer)
    : prefix_(std::move(prefix)), printer_(std::move(printer)) {}

void EchoState::print_line_chunk(std::string_view chunk) {
    std::size_t line_break = chunk.find('\n');
    // A "\n" is allowed only as the chunk's last character, so each chunk covers at most one line.
    if (line_break != std::string_view::npos && line_break + 1 != chunk.size()) {
        throw brix::AssertionError("a line chunk may end with a line break but hold none inside: " +
                                   brix::quote_text(chunk));
    }
    printer_(chunk);
}

bool EchoState::is_terminal() const {
    return stdout_is_terminal();
}

int EchoState::columns() const {
    return stdout_columns();
}

EchoState& get_thread_local_echo_state() {
    // Each thread gets its own state. The prefix is read from echo_indent at every new line, so it
    // follows the current level, and it is empty while indentation is off.
    thread_local EchoState state([] { return echo_indent ? echo_indent.str() : std::string(); },
                                 print_chunk);
    return state;
}

void echo(const std::vector<brix::Value>& values, const EchoOptions& options) {
    if (brix::debug_ctx.quiet() && !options.force) return;

    std::string message;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) message += options.sep;
        message += brix::hide_confidential(values[i]).str();
    }
    message += options.end;

    const Style style = options.style.value_or(Style(default_style));
    EchoState& state =
        options.get_echo_state ? options.get_echo_state() : get_thread_local_echo_state();
    // The lock is held for the whole message, so messages printed through one state never
    // interleave. The mutex is not recursive, so a printer must not echo through the same state.
    std::lock_guard lock(state.mutex());
    for (const std::string_view line : brix::text::split_lines(message)) {
        std::string chunk = expand_tabs(line);
        if (state.indent_next_line) chunk.insert(0, state.prefix());
        // A message with end "" leaves this false. For example, echo "a" with end "" followed by
        // echo "b" prints "ab" and then a line break, with no prefix before "b".
        state.indent_next_line = chunk.ends_with('\n') || chunk.ends_with('\r');
        if (style) {
            // The line break is taken off before styling, so colour codes close before the line
            // ends.
            bool has_line_break = chunk.ends_with('\n');
            if (has_line_break) chunk.pop_back();
            chunk = style(chunk);
            if (has_line_break) chunk += '\n';
        }
        state.print_line_chunk(chunk);
    }
}

void echo_output(const brix::Value& output, EchoOptions options) {
    // echo_output is unstyled by default; an explicit style is kept.
    if (!options.style) options.style = Style();
    // The level is raised only for this message and is lowered again on return or when an error
    // passes.
    EchoIndentScope deeper;
    echo({output}, options);
}

void echo_output_lines(const std::vector<std::string>& lines, const EchoOptions& options) {
    for (const std::string& line : lines) echo_output(line, options);
}

}  // namespace qv
