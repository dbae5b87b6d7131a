/*
 * Builds each directory from an XDG variable or a fixed fallback: xdg_variable takes the first
 * absolute entry, a home-relative default fills in when there is none, and below appends the name
 * and version. home_dir reads HOME first and the password database second.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "brix/app/app_dirs.h"

namespace brix::app {
namespace {

namespace fs = std::filesystem;

// The variable's value when it is an absolute path; for a list variable
// (":"-separated) its first such entry.
std::optional<fs::path> xdg_variable(const char* name, bool is_list = false) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    // For XDG_DATA_DIRS="share:/usr/share" the relative first entry is skipped and /usr/share is
    // returned; a non-list variable is tested whole, colons included. An empty value never enters
    // the loop and counts as unset.
    while (!text.empty()) {
        const std::size_t colon = is_list ? text.find(':') : std::string_view::npos;
        const fs::path entry(text.substr(0, colon));
        if (entry.is_absolute()) return entry;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

fs::path below(fs::path base, const AppDirsId& app) {
    if (!app.name.empty()) base /= app.name;
    if (app.version && !app.version->empty()) base /= *app.version;
    return base;
}

fs::path xdg_dir(const char* variable, const char* home_relative, const AppDirsId& app) {
    // home_dir is called even when the variable is set, because value_or takes its argument
    // already built.
    return below(xdg_variable(variable).value_or(home_dir() / home_relative), app);
}

}  // namespace

fs::path home_dir() {
    // An empty HOME falls through to the password database, as if it were unset.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An error, including an entry too large for the 16384-byte buffer, no entry for the uid, or
    // an entry without a home directory all lead to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

fs::path user_config_dir(const AppDirsId& app) {
    return xdg_dir("XDG_CONFIG_HOME", ".config", app);
}

fs::path site_config_dir(const AppDirsId& app) {
    return below(xdg_variable("XDG_CONFIG_DIRS", true).value_or("/etc/xdg"), app);
}

fs::path user_data_dir(const AppDirsId& app) {
    return xdg_dir("XDG_DATA_HOME", ".local/share", app);
}

fs::path site_data_dir(const AppDirsId& app) {
    return below(xdg_variable("XDG_DATA_DIRS", true).value_or("/usr/local/share"), app);
}

fs::path user_cache_dir(const AppDirsId& app) {
    return xdg_dir("XDG_CACHE_HOME", ".cache", app);
}

fs::path site_cache_dir(const AppDirsId& app) {
    return below("/var/cache", app);
}

fs::path user_log_dir(const AppDirsId& app) {
    // log comes after the version, so the path ends NAME/VER/log.
    return xdg_dir("XDG_STATE_HOME", ".local/state", app) / "log";
}

fs::path site_log_dir(const AppDirsId& app) {
    return below("/var/log", app);
}

}  // namespace brix::app
