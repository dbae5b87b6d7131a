// Changes of environment variables, compared and shown as the batch "set"
// commands that make them. A value may be confidential: it is compared by
// its real text and always shown masked. An empty value counts as unset.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "brix/value/value.h"
#include "qv/diagnostics.h"
#include "qv/echo.h"

namespace qv {

// Environment variables by name, in character-code order of the names.
using EnvMap = std::map<std::string, brix::Value>;

// The variables of this process.
EnvMap process_environment();

// What changed from `old_env` to `new_env`: added and changed variables map
// to their new value, removed ones (set only in `old_env`) to "".
EnvMap env_diff(const EnvMap& old_env, const EnvMap& new_env);

// `new_value` written with "%NAME%" for the part that is `old_value`, when
// it only extends a non-empty old value: "%NAME%;rest" or "rest;%NAME%".
std::string new_env_var_value_using_old(const std::string& name,
                                        const std::optional<std::string>& old_value,
                                        const std::string& new_value);

// env_diff of the two (no `old_env`: empty), without the names in
// `hide_env`, each value rewritten by new_env_var_value_using_old. A
// confidential new value stays whole, so it is masked whole.
EnvMap env_changes(const EnvMap& new_env, const std::optional<EnvMap>& old_env,
                   const std::set<std::string>& hide_env = {});

// Echoes "set NAME=value" for each change from `old_env` (by default the
// process's variables) as a command line in green; nothing without `new_env`.
void echo_env_changes(const std::optional<EnvMap>& new_env,
                      const EnvMap& old_env = process_environment(),
                      const std::set<std::string>& hide_env = {}, const EchoOptions& options = {});

// Logs "Changing environment variables:\n" and a line "    set NAME=value"
// per change through `log`, when there are changes (no `old_env`: empty).
void log_env_changes(const LogFunction& log, const std::optional<EnvMap>& new_env,
                     const std::optional<EnvMap>& old_env,
                     const std::set<std::string>& hide_env = {});

}  // namespace qv
