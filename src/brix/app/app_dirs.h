// The standard directories of an application: per-user and machine-wide
// configuration, data, cache and log directories. On Linux they follow the
// XDG base directory rules, on Windows the Known Folders.
//
//                 Linux (XDG)                                 Windows
//   user config   $XDG_CONFIG_HOME or ~/.config /NAME/VER     %LOCALAPPDATA%\AUTHOR\NAME\VER
//   site config   first of $XDG_CONFIG_DIRS or /etc/xdg /NAME/VER   %PROGRAMDATA%\AUTHOR\NAME\VER
//   user data     $XDG_DATA_HOME or ~/.local/share /NAME/VER  %LOCALAPPDATA%\AUTHOR\NAME\VER
//   site data     first of $XDG_DATA_DIRS or /usr/local/share /NAME/VER
//   %PROGRAMDATA%\AUTHOR\NAME\VER user cache    $XDG_CACHE_HOME or ~/.cache /NAME/VER
//   %LOCALAPPDATA%\AUTHOR\NAME\Cache\VER site cache    /var/cache/NAME/VER
//   %PROGRAMDATA%\AUTHOR\NAME\Cache\VER user log      $XDG_STATE_HOME or ~/.local/state
//   /NAME/VER/log   %LOCALAPPDATA%\AUTHOR\NAME\VER\Logs site log      /var/log/NAME/VER
//   %PROGRAMDATA%\AUTHOR\NAME\VER\Logs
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
