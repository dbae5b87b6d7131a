/*
 * Decides from the environment and the real streams whether standard output counts as a terminal,
 * how wide it is, and which escape sequences each standard stream may receive. The
 * QV_STDOUT_IS_TERMINAL and QV_STDOUT_WIDTH readings are cached in one process-wide struct guarded
 * by a mutex. A bad value throws through parse_env_var and throw_bad_env_var and is not cached.
 * console_escape_policy reads the same variable without the cache and swallows its parse error, so
 * decide_console_styles never throws.
 */
#include "qv/terminal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "brix/term/console.h"
#include "brix/text/first_not_none.h"
#include "qv/diagnostics.h"
#include "qv/warnings.h"

namespace qv {
namespace {

std::optional<std::string> read_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    // Keeping "unset" apart from "set but empty" matters for the NO_COLOR and CLICOLOR_FORCE tests
    // below.
    if (!value) return std::nullopt;
    return std::string(value);
}

// A terminal that takes no control sequences.
bool is_dumb_terminal() {
    const auto term = read_env("TERM");
    return term && *term == "dumb";
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Trims whitespace and one leading '+', which from_chars does not accept. Trailing text and
// overflow both throw: " +120 " gives 120, while "12px" throws.
int parse_int(const std::string& text) {
    auto first = text.find_first_not_of(" \t\n\v\f\r");
    auto last = text.find_last_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) throw brix::ValueError("empty text is not an integer");
    std::string_view digits(text.data() + first, last - first + 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw brix::ValueError("not an integer: " + brix::quote_text(text));
    }
    return value;
}

// The override is read once per process; a failed reading is not kept, so
// every later query reports the bad value again. The lock is not held while
// the environment is read, as reporting a bad value logs and warns.
struct TerminalOverride {
    std::mutex mutex;
    // The outer optional records whether the variable has been read; the inner one holds the
    // value, so an unset variable is cached too, as nullopt.
    std::optional<std::optional<bool>> is_terminal;
    std::optional<int> width;
};

TerminalOverride& terminal_override() {
    static TerminalOverride instance;
    return instance;
}

std::optional<bool> override_is_terminal() {
    TerminalOverride& cache = terminal_override();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.is_terminal) return *cache.is_terminal;
    }
    std::optional<std::string> raw = read_env(IS_TERMINAL_OPTION);
    std::optional<bool> value;
    if (raw) {
        value = parse_env_var<std::optional<bool>>(
            [](const std::string& text) { return bool_option(text); }, "bool", IS_TERMINAL_OPTION,
            *raw);
    }
    // A true value implies that raw was set, so dereferencing it here is valid.
    if (value == true && !read_env(TERMINAL_WIDTH_OPTION)) {
        issue_warning(std::string(IS_TERMINAL_OPTION) + " is set to " + *raw + " but " +
                      std::string(TERMINAL_WIDTH_OPTION) +
                      " is not set. Using default terminal width of " +
                      std::to_string(DEFAULT_STDOUT_TERMINAL_WIDTH) + " characters.");
    }
    std::lock_guard lock(cache.mutex);
    // If another thread stored a value first, that value is kept and returned, so every caller
    // sees the same answer.
    if (!cache.is_terminal) cache.is_terminal = value;
    return *cache.is_terminal;
}

int override_width() {
    TerminalOverride& cache = terminal_override();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.width) return *cache.width;
    }
    std::optional<std::string> raw = read_env(TERMINAL_WIDTH_OPTION);
    // This default applies only when the variable is unset.
    int width = DEFAULT_STDOUT_TERMINAL_WIDTH;
    if (raw) {
        width = parse_env_var<int>(parse_int, "integer", TERMINAL_WIDTH_OPTION, *raw);
        // A width of no columns would leave nothing to draw in.
        if (width <= 0) throw_bad_env_var("positive integer", TERMINAL_WIDTH_OPTION, *raw);
        // For example, "20000" is rejected and "10000" is accepted.
        if (width > MAX_STDOUT_TERMINAL_WIDTH)
            throw_bad_env_var("integer of at most " + std::to_string(MAX_STDOUT_TERMINAL_WIDTH),
                              TERMINAL_WIDTH_OPTION, *raw);
    }
    std::lock_guard lock(cache.mutex);
    if (!cache.width) cache.width = width;
    return *cache.width;
}

}  // namespace

std::optional<bool> bool_option(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    // Matching ignores letter case, so "TRUE" gives true; an empty text is in neither list and
    // throws.
    std::string lowered = lower_case(*value);
    for (const char* text : {"1", "on", "yes", "true"}) {
        if (lowered == text) return true;
    }
    for (const char* text : {"0", "no", "off", "false"}) {
        if (lowered == text) return false;
    }
    throw brix::ValueError("Expected boolean bug got " + std::string(*value));
}

void throw_bad_env_var(std::string_view type_name, std::string_view name,
                       const std::string& value) {
    // The message is logged through base_logger before the error is thrown.
    throw error<brix::UserError>(
        base_logger(), "Bad value of " + std::string(name) + " environment variable: expected " +
                           std::string(type_name) + " but got " + brix::quote_text(value) + ".");
}

bool stdout_is_terminal() {
    // Both arguments are evaluated, but the real terminal check decides only when the override is
    // unset.
    return *brix::text::first_not_none(override_is_terminal(), brix::term::is_terminal("stdout"));
}

int stdout_columns() {
    // Only an explicit true selects the override width; false or unset uses the real terminal
    // width.
    if (override_is_terminal() == true) return override_width();
    return brix::term::width();
}

brix::os::EscapePolicy console_escape_policy(brix::os::StandardStream stream) {
    // Cursor control here depends only on TERM; stdout_supports_cursor_control also requires a
    // terminal.
    brix::os::EscapePolicy policy{.cursor_control = !is_dumb_terminal()};
    // NO_COLOR wins over CLICOLOR_FORCE, but only when it is not empty: with NO_COLOR="" and
    // CLICOLOR_FORCE=1, styles are on.
    if (const auto no_color = read_env(NO_COLOR_OPTION); no_color && !no_color->empty()) {
        policy.styles = false;
    } else if (const auto force = read_env(CLICOLOR_FORCE_OPTION);
               force && !force->empty() && *force != "0") {
        policy.styles = true;
    } else if (stream == brix::os::StandardStream::Error) {
        // Standard error ignores the standard-output override.
        policy.styles = brix::term::is_terminal("stderr");
    } else {
        std::optional<bool> pretended;
        try {
            pretended = bool_option(read_env(IS_TERMINAL_OPTION));
        } catch (const brix::ValueError&) {
            // Reported by the first query of the terminal, with the program's error handling.
        }
        // A bad override value counts as unset, so the real terminal check decides.
        policy.styles = pretended.value_or(brix::term::is_terminal("stdout"));
    }
    return policy;
}

void decide_console_styles() {
    for (const auto stream : {brix::os::StandardStream::Output, brix::os::StandardStream::Error})
        brix::os::set_escape_policy(stream, console_escape_policy(stream));
}

bool stdout_supports_cursor_control() {
    return stdout_is_terminal() && !is_dumb_terminal();
}

void reset_terminal_override_for_tests() {
    TerminalOverride& cache = terminal_override();
    // Clears both cached readings under the lock, so the next query reads the environment again.
    std::lock_guard lock(cache.mutex);
    cache.is_terminal.reset();
    cache.width.reset();
}

}  // namespace qv
