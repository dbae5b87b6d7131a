/*
 * Compares two environment maps and turns the differences into display text. env_diff finds added,
 * changed and removed names by their clear text. env_changes drops hidden names and rewrites plain
 * values to reuse "%NAME%" for the old part. echo_env_changes and log_env_changes then format each
 * result as "NAME=value", with confidential values masked.
 */
#include "qv/env_changes.h"

#include "brix/text/join.h"
#include "brix/value/hide_confidential.h"
#include "qv/clear_text.h"
#include "qv/cmdline_echo.h"

namespace qv {
namespace {

// Stands in for a missing old environment, so env_changes can bind a reference to a map that
// outlives the call.
const EnvMap NO_VARIABLES;

// The variable's real value; "" when it is not set, as empty counts as unset.
std::string value_of(const EnvMap& env, const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : clear_text(it->second);
}

// "NAME=value" with the value masked when it is confidential.
std::string assignment(const std::string& name, const brix::Value& value) {
    return name + "=" + brix::hide_confidential(value).str();
}

}  // namespace

EnvMap env_diff(const EnvMap& old_env, const EnvMap& new_env) {
    EnvMap diff;
    for (const auto& [name, value] : new_env) {
        const std::string new_text = clear_text(value);
        // Values are compared by clear text, so a value that only became confidential with the
        // same text is no change. An empty new value is left to the removal loop below.
        if (!new_text.empty() && new_text != value_of(old_env, name)) diff.emplace(name, value);
    }
    for (const auto& [name, value] : old_env) {
        // A name set in old_env but empty or absent in new_env maps to "", which prints as "set
        // NAME=" and clears it. The two loops never add the same name.
        if (!clear_text(value).empty() && value_of(new_env, name).empty()) diff.emplace(name, "");
    }
    return diff;
}

std::string new_env_var_value_using_old(const std::string& name,
                                        const std::optional<std::string>& old_value,
                                        const std::string& new_value) {
    // Without an old value there is nothing "%NAME%" could stand for.
    if (!old_value || old_value->empty()) return new_value;
    const std::string reference = "%" + name + "%";
    // The prefix case is checked first. With name PATH, old "a" and new "a;a" give "%PATH%;a",
    // while old "a" and new "b;a" give "b;%PATH%".
    if (new_value.starts_with(*old_value + ";")) {
        return reference + new_value.substr(old_value->size());
    }
    if (new_value.ends_with(";" + *old_value)) {
        return new_value.substr(0, new_value.size() - old_value->size()) + reference;
    }
    return new_value;
}

EnvMap env_changes(const EnvMap& new_env, const std::optional<EnvMap>& old_env,
                   const std::set<std::string>& hide_env) {
    const EnvMap& old_vars = old_env ? *old_env : NO_VARIABLES;
    EnvMap changes;
    for (auto& [name, value] : env_diff(old_vars, new_env)) {
        if (hide_env.contains(name)) continue;
        // Kept as the brix::Value so its confidential mark reaches assignment(), which masks it as
        // a whole.
        if (value.is_confidential()) {
            changes.emplace(name, value);
            continue;
        }
        auto old = old_vars.find(name);
        std::optional<std::string> old_text;
        if (old != old_vars.end()) old_text = clear_text(old->second);
        changes.emplace(name, new_env_var_value_using_old(name, old_text, clear_text(value)));
    }
    return changes;
}

void echo_env_changes(const std::optional<EnvMap>& new_env, const EnvMap& old_env,
                      const std::set<std::string>& hide_env, const EchoOptions& options) {
    if (!new_env) return;
    for (const auto& [name, value] : env_changes(*new_env, old_env, hide_env)) {
        echo_cmdline({"set", assignment(name, value)}, cmdline_style, options);
    }
}

void log_env_changes(const LogFunction& log, const std::optional<EnvMap>& new_env,
                     const std::optional<EnvMap>& old_env, const std::set<std::string>& hide_env) {
    if (!new_env) return;
    const EnvMap changes = env_changes(*new_env, old_env, hide_env);
    if (changes.empty()) return;
    std::vector<std::string> lines;
    for (const auto& [name, value] : changes) lines.push_back("    set " + assignment(name, value));
    log("Changing environment variables:\n%s", brix::List{brix::text::join("\n", lines)});
}

}  // namespace qv
