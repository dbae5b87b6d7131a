/*
 * Keeps the global level, log file name and executable-path function in one function-local static
 * guarded by a single mutex. Each setter stores only when nothing is stored yet.
 */
#include "brix/logging/global_settings.h"

#include <mutex>

#include "brix/errors/error.h"

namespace brix::logging {
namespace {

struct Settings {
    std::mutex mutex;
    std::optional<std::string> level;
    std::optional<std::string> log_filename;
    std::function<std::filesystem::path()> executable_path;
};

Settings& settings() {
    // Built on first use, so the settings exist before any caller from another file reads them.
    static Settings instance;
    return instance;
}

}  // namespace

std::optional<std::string> level() {
    std::lock_guard lock(settings().mutex);
    return settings().level;
}

void set_logging_level(std::string_view level_name) {
    std::lock_guard lock(settings().mutex);
    if (!settings().level) settings().level = std::string(level_name);
}

std::optional<std::string> log_filename() {
    std::lock_guard lock(settings().mutex);
    return settings().log_filename;
}

void set_log_filename(const std::optional<std::filesystem::path>& filename) {
    std::function<std::filesystem::path()> executable_path;
    {
        std::lock_guard lock(settings().mutex);
        // A stored name wins even over an explicit filename.
        if (settings().log_filename) return;
        if (filename) {
            settings().log_filename = filename->string();
            return;
        }
        // Copied under the lock so it can be called after the lock is released.
        executable_path = settings().executable_path;
    }
    if (!executable_path) {
        throw brix::ValueError("no log file name given and the executable's path is not known");
    }
    // Called outside the lock: the function may log.
    std::filesystem::path derived = executable_path();
    // 'bin/tool.exe' becomes 'bin/tool.log'; a path without an extension gets '.log' appended.
    derived.replace_extension(".log");
    std::lock_guard lock(settings().mutex);
    // Checked again: another thread may have stored a name while the lock was released, and that
    // name is kept.
    if (!settings().log_filename) settings().log_filename = derived.string();
}

void set_executable_path_function(std::function<std::filesystem::path()> function) {
    std::lock_guard lock(settings().mutex);
    settings().executable_path = std::move(function);
}

void reset_global_settings_for_tests() {
    std::lock_guard lock(settings().mutex);
    settings().level.reset();
    settings().log_filename.reset();
    settings().executable_path = nullptr;
}

}  // namespace brix::logging
