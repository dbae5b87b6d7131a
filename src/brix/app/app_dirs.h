// The standard directories of an application: per-user and machine-wide
// configuration, data, cache and log directories. On Linux they follow the
// XDG base directory rules, on Windows the Known Folders.
//
// Linux (XDG; VER only when a version is given):
//   user config  $XDG_CONFIG_HOME or ~/.config, then NAME/VER
//   site config  first entry of $XDG_CONFIG_DIRS or /etc/xdg, then NAME/VER
//   user data    $XDG_DATA_HOME or ~/.local/share, then NAME/VER
//   site data    first entry of $XDG_DATA_DIRS or /usr/local/share, then NAME/VER
//   user cache   $XDG_CACHE_HOME or ~/.cache, then NAME/VER
//   site cache   /var/cache/NAME/VER
//   user log     $XDG_STATE_HOME or ~/.local/state, then NAME/VER/log
//   site log     /var/log/NAME/VER
// Windows (Known Folders):
//   user config, user data   %LOCALAPPDATA%\AUTHOR\NAME\VER
//   site config, site data   %PROGRAMDATA%\AUTHOR\NAME\VER
//   user cache, site cache   the same folders with Cache before VER
//   user log, site log       the data folders with \Logs at the end
//
// An XDG variable that is unset, empty or not an absolute path counts as
// unset. An empty name, author or version adds no component; Linux uses no
// author. Nothing is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brix::app {

struct AppDirsId {
    std::string name;
    std::string author;                  // empty: none
    std::optional<std::string> version;  // none: none
};

std::filesystem::path user_config_dir(const AppDirsId& app);
std::filesystem::path site_config_dir(const AppDirsId& app);
std::filesystem::path user_data_dir(const AppDirsId& app);
std::filesystem::path site_data_dir(const AppDirsId& app);
std::filesystem::path user_cache_dir(const AppDirsId& app);
std::filesystem::path site_cache_dir(const AppDirsId& app);
std::filesystem::path user_log_dir(const AppDirsId& app);
std::filesystem::path site_log_dir(const AppDirsId& app);

// The user's home directory: $HOME (else the password database) on POSIX,
// the profile folder on Windows.
std::filesystem::path home_dir();

}  // namespace brix::app
