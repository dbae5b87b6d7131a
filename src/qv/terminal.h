// Whether standard output is a terminal and how wide it is, with the
// environment override that lets a run pretend to have (or not have) one:
// QV_STDOUT_IS_TERMINAL (a boolean text) and QV_STDOUT_WIDTH (columns).
// Also what the console may be sent, by the common conventions: NO_COLOR and
// CLICOLOR_FORCE for colours and styles, TERM=dumb for cursor movement.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "brix/errors/error.h"
#include "brix/os/standard_streams.h"

namespace qv {

inline constexpr std::string_view IS_TERMINAL_OPTION = "QV_STDOUT_IS_TERMINAL";
inline constexpr std::string_view TERMINAL_WIDTH_OPTION = "QV_STDOUT_WIDTH";
inline constexpr std::string_view NO_COLOR_OPTION = "NO_COLOR";
inline constexpr std::string_view CLICOLOR_FORCE_OPTION = "CLICOLOR_FORCE";
// Width assumed under the override when QV_STDOUT_WIDTH is not set.
inline constexpr int DEFAULT_STDOUT_TERMINAL_WIDTH = 80;
// The widest QV_STDOUT_WIDTH accepted: lines are laid out in memory at that
// width, so an absurd value would exhaust memory rather than draw anything.
inline constexpr int MAX_STDOUT_TERMINAL_WIDTH = 10'000;

// "1", "on", "yes", "true" give true and "0", "no", "off", "false" give false
// (any letter case); nothing stays nothing; other text throws brix::ValueError.
std::optional<bool> bool_option(std::optional<std::string_view> value);

// Logs and throws the brix::UserError "Bad value of {name} environment
// variable: expected {type_name} but got '{value}'."
[[noreturn]] void throw_bad_env_var(std::string_view type_name, std::string_view name,
                                    const std::string& value);
// `ctor(value)`, with a brix::ValueError from it turned into throw_bad_env_var.
template <typename T>
T parse_env_var(const std::function<T(const std::string&)>& ctor, std::string_view type_name,
                std::string_view name, const std::string& value) {
    try {
        return ctor(value);
    } catch (const brix::ValueError&) {
        throw_bad_env_var(type_name, name, value);
    }
}

// Whether standard output counts as a terminal: the override when it is set,
// else the real answer. Throws brix::UserError for a bad override value.
bool stdout_is_terminal();
// The columns of standard output: the override width when the override is
// true, else the terminal's width. Throws brix::UserError for bad values.
int stdout_columns();

// The environment variables above as a help page's epilog shows them (a
// paragraph laid out as it is, at most 56 columns wide).
inline constexpr std::string_view CONSOLE_ENVIRONMENT_HELP =
    "\b\n"
    "Environment:\n"
    "  NO_COLOR=1          no colours or styles\n"
    "  CLICOLOR_FORCE=1    colours even when not a terminal\n"
    "  TERM=dumb           no cursor movement\n"
    "  QV_STDOUT_IS_TERMINAL=1 and QV_STDOUT_WIDTH=N:\n"
    "                      output counts as a terminal N wide";

// What standard output (or standard error) may be sent, by the conventions:
// styles never when NO_COLOR is set and not empty; else always when
// CLICOLOR_FORCE is set and neither empty nor "0"; else when the stream
// counts as a terminal (standard output: QV_STDOUT_IS_TERMINAL when it is
// set, else the real answer). Control sequences unless TERM is "dumb".
// Never throws: a bad QV_STDOUT_IS_TERMINAL counts as unset here and is
// reported where the terminal itself is queried.
brix::os::EscapePolicy console_escape_policy(brix::os::StandardStream stream);
// Gives both standard streams their console_escape_policy. A program calls
// it once at start, before it prints anything; every output path (echo,
// errors, help, progress, log records on the console) then follows it,
// while files and other streams get every escape their text holds.
void decide_console_styles();

// Whether the cursor may be moved and lines erased: standard output counts
// as a terminal and TERM is not "dumb". Throws like stdout_is_terminal.
bool stdout_supports_cursor_control();

// For tests: evaluate the environment again on the next query.
void reset_terminal_override_for_tests();

}  // namespace qv
