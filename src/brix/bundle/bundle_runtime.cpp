#include <memory>

#include "brix/bundle/bundle.h"
#include "brix/os/os_error.h"
#include "brix/os/process.h"
#include "brix/os/temp_dir.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
constexpr const char* UNPACKED_PREFIX = "valdex-resources-";

// The unpacked resources of the running program; made on first use and, as
// a static object, removed when the process ends normally (returning from
// main or calling exit, which the program's error and Ctrl+C handling both do).
struct BundleRuntime {
    std::unique_ptr<os::PrivateTempDir> unpacked;
    std::optional<fs::path> resource_dir;

    BundleRuntime() {
        const fs::path exe = os::executable_path();
        const auto where = find_payload(exe);
        if (!where) return;
        try {
            // A run that was killed could not remove its copy.
            os::PrivateTempDir::remove_leftovers(UNPACKED_PREFIX);
            unpacked = std::make_unique<os::PrivateTempDir>(UNPACKED_PREFIX);
            unpack_payload(exe, *where, unpacked->path());
        } catch (const os::OsError& e) {
            // A temporary directory that is full or not writable: the
            // message names the place and the reason.
            throw UserError(std::string("Cannot unpack the program's resources: ") + e.what());
        }
        resource_dir = unpacked->path();
    }
};
}  // namespace

const std::optional<fs::path>& bundled_resource_dir() {
    // Thread-safe once-only start-up; a failed attempt is retried on the next call.
    static const BundleRuntime runtime;
    return runtime.resource_dir;
}

}  // namespace brix::bundle
