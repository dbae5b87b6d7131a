/*
 * Maps each directory to a known folder with AUTHOR and NAME appended. Config shares the data
 * folders, cache puts Cache before the version, and logs add Logs after it. known_folder falls
 * back to an environment variable and then to the temporary directory when the shell call fails.
 */
#include <windows.h>
// windows.h first: the shell headers build on it.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "brix/app/app_dirs.h"
#include "brix/app/types.h"

namespace brix::app {
namespace {

namespace fs = std::filesystem;

// The known folder, or the environment variable that names it when the
// shell cannot tell (a service account without a profile).
fs::path known_folder(REFKNOWNFOLDERID id, const wchar_t* fallback_variable) {
    PWSTR path = nullptr;
    // The returned buffer is freed on both paths, including on failure, and CoTaskMemFree accepts
    // null.
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) {
        fs::path result(path);
        ::CoTaskMemFree(path);
        return result;
    }
    ::CoTaskMemFree(path);
    // An unset or empty variable is skipped in favour of the temporary directory.
    if (const wchar_t* value = ::_wgetenv(fallback_variable); value && *value) return value;
    return fs::temp_directory_path();
}

fs::path app_base(REFKNOWNFOLDERID id, const wchar_t* fallback_variable, const AppDirsId& app) {
    fs::path base = known_folder(id, fallback_variable);
    if (!app.author.empty()) base /= text_path(app.author);
    if (!app.name.empty()) base /= text_path(app.name);
    return base;
}

fs::path with_version(fs::path base, const AppDirsId& app) {
    if (app.version && !app.version->empty()) base /= text_path(*app.version);
    return base;
}

fs::path local(const AppDirsId& app) {
    return app_base(FOLDERID_LocalAppData, L"LOCALAPPDATA", app);
}

fs::path common(const AppDirsId& app) {
    return app_base(FOLDERID_ProgramData, L"PROGRAMDATA", app);
}

}  // namespace

fs::path home_dir() {
    return known_folder(FOLDERID_Profile, L"USERPROFILE");
}

fs::path user_data_dir(const AppDirsId& app) {
    return with_version(local(app), app);
}
fs::path site_data_dir(const AppDirsId& app) {
    return with_version(common(app), app);
}
fs::path user_config_dir(const AppDirsId& app) {
    return user_data_dir(app);
}
fs::path site_config_dir(const AppDirsId& app) {
    return site_data_dir(app);
}
fs::path user_cache_dir(const AppDirsId& app) {
    // With author T, name N and version 2 this gives %LOCALAPPDATA%\T\N\Cache\2.
    return with_version(local(app) / "Cache", app);
}
fs::path site_cache_dir(const AppDirsId& app) {
    return with_version(common(app) / "Cache", app);
}
fs::path user_log_dir(const AppDirsId& app) {
    // Logs follows the version: %LOCALAPPDATA%\T\N\2\Logs.
    return user_data_dir(app) / "Logs";
}
fs::path site_log_dir(const AppDirsId& app) {
    return site_data_dir(app) / "Logs";
}

}  // namespace brix::app
