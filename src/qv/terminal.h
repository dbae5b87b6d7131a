// Whether standard output is a terminal and how wide it is, with the
// environment override that lets a run pretend to have (or not have) one:
// QV_STDOUT_IS_TERMINAL (a boolean text) and QV_STDOUT_WIDTH (columns).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "brix/errors/error.h"

namespace qv {

inline constexpr std::string_view IS_TERMINAL_OPTION = "QV_STDOUT_IS_TERMINAL";
inline constexpr std::string_view TERMINAL_WIDTH_OPTION = "QV_STDOUT_WIDTH";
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

// For tests: evaluate the environment again on the next query.
void reset_terminal_override_for_tests();

}  // namespace qv
