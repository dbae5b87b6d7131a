#include <memory>

#include "brix/bundle/bundle.h"
#include "brix/bundle/private_temp_dir.h"

namespace fs = std::filesystem;

namespace brix::bundle {

namespace {
// The unpacked resources of the running program; made on first use and, as
// a static object, removed when the process ends normally (returning from
// main or calling exit, which the program's error and Ctrl+C handling both do).
struct BundleRuntime {
    std::unique_ptr<PrivateTempDir> unpacked;
    std::optional<fs::path> resource_dir;

    BundleRuntime() {
        const fs::path exe = self_executable_path();
        const auto where = find_payload(exe);
        if (!where) return;
        unpacked = std::make_unique<PrivateTempDir>("valdex-resources-");
        unpack_payload(exe, *where, unpacked->path());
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
