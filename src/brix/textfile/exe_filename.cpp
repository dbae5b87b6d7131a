#include "brix/textfile/exe_filename.h"

#include <mutex>

#include "brix/logging/adapter.h"

namespace brix::textfile {

namespace {

// Filled on first use, only read afterwards (tests may replace them).
struct Identity {
    std::mutex mutex;
    std::optional<std::filesystem::path> override_path;
    std::optional<std::filesystem::path> exe_filename;
    std::optional<std::string> app_name;
};

Identity& identity() {
    static Identity instance;
    return instance;
}

}  // namespace

// Both values are logged once, after the lock is left: a log handler may
// well ask for them itself.
const std::filesystem::path& exe_filename() {
    Identity& id = identity();
    std::unique_lock lock(id.mutex);
    if (id.exe_filename) return *id.exe_filename;
    id.exe_filename = id.override_path ? *id.override_path : detail::invocation_path();
    const std::filesystem::path& result = *id.exe_filename;
    lock.unlock();
    static const auto log = logging::get_logger("Brix.App.exe_filename");
    log.debug("Executable filename: %s", result);
    return result;
}

const std::string& default_app_name() {
    std::string stem = exe_filename().stem().string();
    Identity& id = identity();
    std::unique_lock lock(id.mutex);
    if (id.app_name) return *id.app_name;
    id.app_name = std::move(stem);
    const std::string& result = *id.app_name;
    lock.unlock();
    static const auto log = logging::get_logger("Brix.App.default_app_name");
    log.debug("Application name taken from main executable name: %s", result);
    return result;
}

void override_exe_filename_for_tests(std::optional<std::filesystem::path> invoked_as) {
    Identity& id = identity();
    std::lock_guard lock(id.mutex);
    id.override_path = std::move(invoked_as);
    id.exe_filename.reset();
    id.app_name.reset();
}

}  // namespace brix::textfile
